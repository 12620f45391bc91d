/*
 * Tests the GIO-backed settings reader against schemas compiled for this run, and the GNOME
 * shortcut source on top of it. SetUpTestSuite writes the schema XML to a temporary folder,
 * compiles it with glib-compile-schemas and points GIO at it and at the in-memory backend; if any
 * step fails, every test is skipped with the reason. Tests change keys through GSettings directly
 * and reset them afterwards, since the values persist across tests in the one process.
 */
#include "KCGioGSettings.h"
#include "KCGnomeShortcutSource.h"
#include "KCKeyboardTestValues.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <gio/gio.h>

using namespace KCKeysyms;

namespace {

// The keys the GNOME source reads, in schemas of the test's own: the window manager's schema
// without "switch-input-source-backward", as on releases before it, and a key of a type no
// shortcut has.
const QByteArray schemas = R"(<schemalist>
  <schema id="org.gnome.shell.keybindings" path="/org/gnome/shell/keybindings/">
    <key name="toggle-overview" type="as"><default>['&lt;Super&gt;s']</default></key>
    <key name="toggle-application-view" type="as"><default>['&lt;Super&gt;a']</default></key>
  </schema>
  <schema id="org.gnome.desktop.wm.keybindings" path="/org/gnome/desktop/wm/keybindings/">
    <key name="switch-to-workspace-left" type="as"><default>['&lt;Super&gt;Page_Up', '&lt;Control&gt;&lt;Alt&gt;Left']</default></key>
    <key name="switch-to-workspace-right" type="as"><default>['&lt;Super&gt;Page_Down']</default></key>
    <key name="switch-input-source" type="as"><default>['&lt;Super&gt;space', 'XF86Keyboard']</default></key>
    <key name="num-workspaces" type="i"><default>4</default></key>
  </schema>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="enable-hot-corners" type="b"><default>true</default></key>
    <key name="gtk-theme" type="s"><default>'Adwaita'</default></key>
  </schema>
  <schema id="org.example.relocatable">
    <key name="enabled" type="b"><default>true</default></key>
  </schema>
</schemalist>
)";

// Short names, so the expected combinations below read like the accelerator strings.
constexpr KCKeyModifiers super = KCKeyModifier::Super;
constexpr KCKeyModifiers control = KCKeyModifier::Control;
constexpr KCKeyModifiers alt = KCKeyModifier::Alt;

// GIO reads GSETTINGS_SCHEMA_DIR and GSETTINGS_BACKEND once, when it is first used; every test of
// this program uses the same compiled schemas and GIO's in-memory backend, so nothing reaches
// the user's own settings.
class KCGioGSettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Looked up on PATH; without it there are no schemas to load, so the reason is kept for
        // SetUp instead of failing here.
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("glib-compile-schemas"));
        if (compiler.isEmpty()) {
            skipReason = "glib-compile-schemas is not installed (package libglib2.0-bin)";
            return;
        }
        // Held for the whole suite, so the compiled schemas stay on disk while GIO uses them.
        schemaFolder = std::make_unique<QTemporaryDir>();
        QFile file(QDir(schemaFolder->path()).filePath(QStringLiteral("kc-test.gschema.xml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(schemas) != schemas.size()) {
            skipReason = "cannot write the test schemas";
            return;
        }
        file.close();
        QProcess compile;
        // --strict turns any problem in the XML into an error, so a bad schema ends in a skip
        // carrying the compiler's message.
        compile.start(compiler, {QStringLiteral("--strict"), schemaFolder->path()});
        if (!compile.waitForFinished(60000) || compile.exitStatus() != QProcess::NormalExit || compile.exitCode() != 0) {
            skipReason = "glib-compile-schemas failed: " + compile.readAllStandardError().toStdString();
            return;
        }
        qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(schemaFolder->path()));
        qputenv("GSETTINGS_BACKEND", "memory");
    }

    void SetUp() override
    {
        // Runs before each test, so one failure in the suite setup skips every test with the same
        // reason instead of letting GIO meet missing schemas.
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
    }

    // Sets a key the way the desktop's settings panel would.
    static void setStrings(const char *schema, const char *key, std::initializer_list<const char *> values)
    {
        // g_settings_set_strv takes a null-terminated array, so a null is appended; an empty list
        // yields an array holding only the terminator.
        std::vector<const char *> strings(values);
        strings.push_back(nullptr);
        GSettings *settings = g_settings_new(schema);
        // An ASSERT in a helper returns only from the helper; the test goes on with the failure
        // recorded.
        ASSERT_TRUE(g_settings_set_strv(settings, key, strings.data()));
        g_object_unref(settings);
    }
    static void setBoolean(const char *schema, const char *key, bool value)
    {
        GSettings *settings = g_settings_new(schema);
        ASSERT_TRUE(g_settings_set_boolean(settings, key, value));
        g_object_unref(settings);
    }
    static void reset(const char *schema, const char *key)
    {
        GSettings *settings = g_settings_new(schema);
        // Back to the schema default, so later tests see the values the XML gives.
        g_settings_reset(settings, key);
        g_object_unref(settings);
    }

    static inline std::string skipReason;
    static inline std::unique_ptr<QTemporaryDir> schemaFolder;
};

} // namespace

TEST_F(KCGioGSettingsTest, ReadsTheValuesOfKnownKeys)
{
    const KCGioGSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("org.gnome.shell.keybindings"), QStringLiteral("toggle-overview")),
              QVariant(QStringList{QStringLiteral("<Super>s")}));
    EXPECT_EQ(settings.value(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-hot-corners")), QVariant(true));
    EXPECT_EQ(settings.value(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme")),
              QVariant(QStringLiteral("Adwaita")));
}

// GIO ends the program when asked for a schema or key it does not know; the settings answer
// nothing instead.
TEST_F(KCGioGSettingsTest, UnknownSchemasAndKeysAnswerNothing)
{
    const KCGioGSettings settings;
    struct Case {
        const char *schema;
        const char *key;
    };
    // In order: a schema that is not installed, a key this schema lacks, an integer key where
    // booleans, strings and string lists do come through, a schema without a path, which GSettings
    // cannot open by id alone, and empty names.
    const QList<Case> cases = {
        {"org.example.no-such-schema", "toggle-overview"},
        {"org.gnome.desktop.wm.keybindings", "switch-input-source-backward"},
        {"org.gnome.desktop.wm.keybindings", "num-workspaces"},
        {"org.example.relocatable", "enabled"},
        {"", ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.schema) + " " + test.key);
        EXPECT_FALSE(settings.value(QLatin1String(test.schema), QLatin1String(test.key)).isValid());
    }
}

TEST_F(KCGioGSettingsTest, TheGnomeSourceReadsTheCurrentValues)
{
    const KCGnomeShortcutSource source(std::make_unique<KCGioGSettings>());
    KCDesktopShortcuts read = source.read();
    // The schema defaults: two accelerators for workspace-left, nothing for the backward key this
    // schema lacks, and hot corners on, giving the overview in the top-left corner.
    EXPECT_EQ(read.shortcuts.value(KCDesktopAction::WorkspaceLeft), (QList<KCKeyCombination>{{super, Page_Up}, {control | alt, Left}}));
    EXPECT_FALSE(read.shortcuts.contains(KCDesktopAction::PreviousInputSource));
    EXPECT_EQ(read.hotCorners, (QList<KCHotCorner>{{KCScreenCorner::TopLeft, KCCornerAction::Overview}}));

    // Set after the source exists; the second read must see the new values.
    setStrings("org.gnome.desktop.wm.keybindings", "switch-to-workspace-left", {"<Super><Alt>Left"});
    // An empty list drops the action altogether rather than leaving an empty entry.
    setStrings("org.gnome.shell.keybindings", "toggle-application-view", {});
    setBoolean("org.gnome.desktop.interface", "enable-hot-corners", false);
    read = source.read();
    EXPECT_EQ(read.shortcuts.value(KCDesktopAction::WorkspaceLeft), (QList<KCKeyCombination>{{alt | super, Left}}));
    EXPECT_FALSE(read.shortcuts.contains(KCDesktopAction::ApplicationLauncher));
    EXPECT_TRUE(read.hotCorners.isEmpty());

    // Put back, as the memory backend keeps the values for the tests that follow in this process.
    reset("org.gnome.desktop.wm.keybindings", "switch-to-workspace-left");
    reset("org.gnome.shell.keybindings", "toggle-application-view");
    reset("org.gnome.desktop.interface", "enable-hot-corners");
}
