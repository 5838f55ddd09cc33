#pragma once
// The help page "帮助": the instructions and the About panel.

#include <QStringList>
#include <QWidget>
#include <memory>

namespace Ui {
class HelpPage;
}

namespace vodrel {

class UrlOpener;

// The instructions of the help page, one text per line.
const QStringList& HelpLines();

class HelpPage : public QWidget {
    Q_OBJECT
public:
    // `urls` opens the About panel's link.
    explicit HelpPage(UrlOpener& urls, QWidget* parent = nullptr);
    ~HelpPage() override;

    // The About panel's program title and web address, set once at start.
    void SetAbout(const QString& title, const QString& website);

private:
    std::unique_ptr<Ui::HelpPage> ui_;
};

}  // namespace vodrel
