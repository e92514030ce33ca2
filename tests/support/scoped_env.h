/*
 * Sets a variable on construction and, on destruction, puts back its earlier value or unsets it;
 * copying is deleted so only one restore happens.
 */
#pragma once
// An environment variable set while it lives, given back afterwards.
#include <QByteArray>
#include <QtGlobal>

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name's string must outlive the object.
    const char* name_;
    bool had_;
    QByteArray previous_;
};
