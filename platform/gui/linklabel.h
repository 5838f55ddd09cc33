#pragma once
// The About panel's link: it shows a web address and opens it with the desktop's handler.
// The address comes from the settings file, so only web addresses are ever opened: http and
// https, and a bare host name taken as http. Any other text (file:, a command, a local path,
// another scheme) is shown and not opened.

#include <QLabel>
#include <QUrl>
#include <optional>

namespace vodrel {

// The address to open for a link text, or nothing when the text is not a web address.
std::optional<QUrl> WebAddressOf(const QString& text);

// Opens an address with the system's handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool Open(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool Open(const QUrl& url) override;
};

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // The shown text and the address are the same text.
    void SetAddress(const QString& address);
    const QString& Address() const { return address_; }
    void SetOpener(UrlOpener* opener) { opener_ = opener; }

    // What a click does: opens the address when it is a web address; true when it was opened.
    bool Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString address_;
    UrlOpener* opener_ = nullptr;
};

}  // namespace vodrel
