#pragma once

#include <QString>

#include <stdexcept>

// A refusal or failure that carries the words the user is shown; each service names its own kind.
class EMessageError : public std::runtime_error {
public:
    explicit EMessageError(const QString &message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    QString message() const { return FMessage; }

private:
    QString FMessage;
};
