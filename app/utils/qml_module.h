#pragma once
// The QML module every view imports ("Lunor", version 1.0): one line per registered type
// for the screens' registration functions.

#include <QQmlEngine>
#include <QString>

namespace lunor::qml_module {

inline constexpr const char *kUri = "Lunor";
inline constexpr int kMajor = 1;
inline constexpr int kMinor = 0;

// A type the views create, as `name`.
template<class T>
void addType(const char *name)
{
    qmlRegisterType<T>(kUri, kMajor, kMinor, name);
}

// A type the views only use as C++ hands it to them; `reason` is the error a view that
// creates one gets.
template<class T>
void addUncreatable(const char *name, const QString &reason)
{
    qmlRegisterUncreatableType<T>(kUri, kMajor, kMinor, name, reason);
}

// The C++ object `instance` as the singleton `name`.
template<class T>
void addSingleton(const char *name, T *instance)
{
    qmlRegisterSingletonInstance(kUri, kMajor, kMinor, name, instance);
}

} // namespace lunor::qml_module
