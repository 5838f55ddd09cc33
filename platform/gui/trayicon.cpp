#include "platform/gui/trayicon.h"

#include <QSystemTrayIcon>

namespace vodrel {

QtTrayIcon::QtTrayIcon(QObject* parent) : TrayIcon(parent), icon_(new QSystemTrayIcon(this)) {
    // No menu is attached: a click and a double click both bring the window back.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            emit Clicked();
    });
}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::IsAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}
void QtTrayIcon::Show() {
    icon_->show();
}
void QtTrayIcon::Hide() {
    icon_->hide();
}
bool QtTrayIcon::Visible() const {
    return icon_->isVisible();
}
void QtTrayIcon::SetIcon(const QIcon& icon) {
    icon_->setIcon(icon);
}
void QtTrayIcon::SetHint(const QString& hint) {
    icon_->setToolTip(hint);
}

}  // namespace vodrel
