// The text fields' editing shortcuts: the desktop's own keys, taken by the field even where its
// window binds the same keys, and nothing else.

#include "EditingSecureTextField.h"
#include "EditingTextField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window whose own shortcuts would take the keys if the field let them through.
struct Window {
    // Puts both fields in one window beside three window-wide actions. Ctrl+A and Ctrl+Z are keys
    // the fields should claim; Ctrl+Alt+C is no editing shortcut. Each firing is recorded, so a
    // test can tell which side got each key press.
    Window()
    {
        auto *layout = new QVBoxLayout(&widget);
        layout->addWidget(&field);
        layout->addWidget(&secure);
        for (const QKeySequence &keys : {QKeySequence(QStringLiteral("Ctrl+A")), QKeySequence(QStringLiteral("Ctrl+Z")),
                                         QKeySequence(QStringLiteral("Ctrl+Alt+C"))}) {
            auto *action = new QAction(&widget);
            action->setShortcut(keys);
            // Qt::WindowShortcut lets the action fire from anywhere in the window, including while
            // a field has focus, which is the contest the fields must win.
            action->setShortcutContext(Qt::WindowShortcut);
            // The key sequence's text is appended on each firing, so the list holds exactly which
            // window shortcuts ran and in what order.
            QObject::connect(action, &QAction::triggered, &widget, [this, keys] { windowShortcuts.append(keys.toString()); });
            widget.addAction(action);
        }
        widget.show();
        widget.activateWindow();
    }

    QWidget widget;
    // Members are built in declaration order, so the widget exists before the fields that take it
    // as parent. It is destroyed after them, so it never deletes them itself.
    EditingTextField field{&widget};
    EditingSecureTextField secure{&widget};
    QStringList windowShortcuts;
};

} // namespace

TEST(EditingTextField, TakesTheDesktopsEditingShortcutsBeforeTheWindowDoes)
{
    Window window;
    // The key clicks below only reach Qt's shortcut handling once the window is active, so the
    // test stops here if it never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.widget));
    QLineEdit &field = window.field;
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("203.0.113.5"));

    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field.selectedText(), QStringLiteral("203.0.113.5")) << "select all";
    QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(field.text().isEmpty()) << "cut";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("203.0.113.5"));
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("203.0.113.5")) << "undo";
    // After the undo brought the text back, Ctrl+Shift+Z redoes the cut and empties the field
    // again.
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(field.text().isEmpty()) << "redo";
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    // The field is empty after the redo, so two pastes of the cut text give it twice in a row.
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("203.0.113.5203.0.113.5")) << "paste";
    // Selecting everything again makes the copy take the whole doubled text.
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("203.0.113.5203.0.113.5")) << "copy";
    // Ctrl+A and Ctrl+Z are bound in the window too, so an empty list means the field took every
    // one of them.
    EXPECT_TRUE(window.windowShortcuts.isEmpty()) << window.windowShortcuts.join(QLatin1Char(' ')).toStdString();

    // Not an editing shortcut: the field leaves it to the window.
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    // Only the one shortcut no field claims reached the window, and the field's text did not
    // change.
    EXPECT_EQ(window.windowShortcuts, QStringList{QStringLiteral("Ctrl+Alt+C")});
    EXPECT_EQ(field.text(), QStringLiteral("203.0.113.5203.0.113.5"));
}

TEST(EditingTextField, APasswordIsNeverCutOrCopied)
{
    Window window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.widget));
    // A known clipboard value first, so an unchanged clipboard after copy and cut shows that
    // neither happened.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    window.secure.setFocus();
    QTest::keyClicks(&window.secure, QStringLiteral("secret"));
    QTest::keyClick(&window.secure, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&window.secure, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&window.secure, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Cut did nothing either: the field still holds the whole password.
    EXPECT_EQ(window.secure.text(), QStringLiteral("secret"));
    QTest::keyClick(&window.secure, Qt::Key_V, Qt::ControlModifier);
    // Paste replaced "secret" entirely, so the selection from Ctrl+A was still in place after the
    // refused copy and cut.
    EXPECT_EQ(window.secure.text(), QStringLiteral("before")) << "pasting into a password field works";
    EXPECT_TRUE(window.windowShortcuts.isEmpty());
}
