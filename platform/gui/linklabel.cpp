#include "platform/gui/linklabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QRegularExpression>

namespace vodrel {

std::optional<QUrl> WebAddressOf(const QString& text) {
    const QString address = text.trimmed();
    if (address.isEmpty() || address.contains(QRegularExpression(QStringLiteral("[\\s\\\\]"))))
        return std::nullopt;

    // "name:" starts a scheme unless only a port number follows (host:8080/path).
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.*)$"));
    static const QRegularExpression port(QStringLiteral("^[0-9]+(/.*)?$"));
    QString candidate = address;
    const QRegularExpressionMatch m = scheme.match(address);
    if (m.hasMatch() && !port.match(m.captured(2)).hasMatch()) {
        const QString name = m.captured(1).toLower();
        if (name != QLatin1String("http") && name != QLatin1String("https"))
            return std::nullopt;
    } else {
        // A bare host name; anything that starts like a path is not one.
        if (address.startsWith(QLatin1Char('/')) || address.startsWith(QLatin1Char('.')) ||
            address.startsWith(QLatin1Char('~')))
            return std::nullopt;
        candidate = QStringLiteral("http://") + address;
    }

    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // A host name (international names in their encoded form) or an IPv6 address.
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]+$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    const QString host = url.host(QUrl::FullyEncoded);
    if (!hostName.match(host).hasMatch() &&
        !(host.contains(QLatin1Char(':')) && ipv6.match(host).hasMatch()))
        return std::nullopt;
    return url;
}

bool DesktopUrlOpener::Open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    // Plain text: the address is shown as written, never read as markup.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setForegroundRole(QPalette::Link);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void LinkLabel::SetAddress(const QString& address) {
    address_ = address;
    setText(address);
    setToolTip(address);
}

bool LinkLabel::Click() {
    const std::optional<QUrl> url = WebAddressOf(address_);
    if (!url || !opener_)
        return false;
    return opener_->Open(*url);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
    QLabel::mouseReleaseEvent(event);
}

}  // namespace vodrel
