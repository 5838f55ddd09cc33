#pragma once
// The error kinds the program raises. Event handlers never let one reach Qt's event loop:
// RunHandler() shows it in the application's error box, or nothing for the silent abort.

#include <QString>
#include <functional>
#include <stdexcept>

namespace vodrel {

class Dialogs;

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// The silent abort: unwinds like any error but is never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// Anything the database refused: a statement, a post, a missing field.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A text that is not a whole number where one was needed.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A settings file that could not be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// The media player: no file, a file it cannot play, no sound output, nothing open.
class EMediaPlayerError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] inline void Abort() {
    throw EAbort();
}

// Runs one event handler's body. An error that escapes it is shown in the error box of
// `dialogs` (the silent abort shows nothing); the program goes on either way.
void RunHandler(Dialogs& dialogs, const std::function<void()>& body);

}  // namespace vodrel
