#pragma once

#include <QString>
#include <QWidget>

#include <concepts>

// Views built from a Designer form compiled into the program (a .ui file beside the class, set up
// by its constructor with setupUi). The form is named after the class unless the class names
// another with a static nibName(); a class whose nibName() is empty has no form to make it from.
//
//     auto *view = createFromNib<StatusMenuItemView>();
//     if (!view) ...   // no such form: leave the view out
template <typename T>
concept FKNibLoadable = std::derived_from<T, QWidget> && std::constructible_from<T, QWidget *>;

namespace FKNib {

template <FKNibLoadable T>
QString nibName()
{
    if constexpr (requires { { T::nibName() } -> std::convertible_to<QString>; })
        return T::nibName();
    else
        return QString::fromLatin1(T::staticMetaObject.className());
}

} // namespace FKNib

// A new view of type T, or nullptr when there is no form to make it from: its nibName() is empty,
// or the form its constructor set up is not the one named (setupUi names the view after its form).
template <FKNibLoadable T>
T *createFromNib(QWidget *parent = nullptr)
{
    const QString name = FKNib::nibName<T>();
    if (name.isEmpty())
        return nullptr;
    auto *view = new T(parent);
    if (view->objectName() != name) {
        delete view;
        return nullptr;
    }
    return view;
}
