// Restores a variable of the process environment when it goes.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace uitest {

class SavedVariable {
public:
    explicit SavedVariable(const char* name) : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {}
    ~SavedVariable() {
        if (FHad) qputenv(FName, FOld);
        else qunsetenv(FName);
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

}  // namespace uitest
