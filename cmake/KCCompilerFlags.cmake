# Warnings for everything we compile; CI turns them into errors.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(KC_WERROR)
    add_compile_options(-Werror)
endif()

# Qt's implicit string conversions hide encoding mistakes in a program that handles router
# and web-service text; everything says what encoding it means.
add_compile_definitions(
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_KEYWORDS
)

# AddressSanitizer and UndefinedBehaviorSanitizer: every finding ends the program with a failing
# status (nothing recovers and carries on). float-cast-overflow is undefined behaviour that GCC's
# "undefined" group leaves out. How the reports fail a test run: tools/test-sanitized.sh.
if(KC_SANITIZE)
    set(kc_sanitizers -fsanitize=address,undefined,float-cast-overflow)
    add_compile_options(${kc_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(${kc_sanitizers})
endif()

# Coverage feedback for libFuzzer in everything the fuzz targets link; the targets themselves
# link libFuzzer's driver (tests/fuzz).
if(KC_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KC_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
