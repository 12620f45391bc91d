#pragma once

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

// The tests' own translations (translations/fktest_en.ts), installed for the life of the object
// and asked before FendrelKit's: "PREFS_NETWORK" is "network and VNC", "WG_BACK" is "Go back".
class FKTestTranslations {
public:
    FKTestTranslations()
    {
        EXPECT_TRUE(m_translator.load(QStringLiteral(":/fktest/i18n/fktest_en.qm")));
        QCoreApplication::installTranslator(&m_translator);
    }
    ~FKTestTranslations() { QCoreApplication::removeTranslator(&m_translator); }
    FKTestTranslations(const FKTestTranslations &) = delete;
    FKTestTranslations &operator=(const FKTestTranslations &) = delete;

private:
    QTranslator m_translator;
};
