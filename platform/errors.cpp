#include "platform/errors.h"

#include <exception>

#include "platform/dialogs.h"

namespace vodrel {

void RunHandler(Dialogs& dialogs, const std::function<void()>& body) {
    // Qt must never see an exception leave an event handler, so every kind is stopped here.
    // Showing the error may itself throw (a dialog that cannot be built); that is swallowed too.
    try {
        try {
            body();
        } catch (const EAbort&) {
            // The silent abort: the handler ends and nothing is shown.
        } catch (const Exception& e) {
            dialogs.ShowException(e.Message());
        } catch (const std::exception& e) {
            dialogs.ShowException(QString::fromUtf8(e.what()));
        } catch (...) {
            dialogs.ShowException(QStringLiteral("Unknown error"));
        }
    } catch (...) {
    }
}

}  // namespace vodrel
