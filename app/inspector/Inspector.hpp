#pragma once
// The side panel beside the preview: a two-way picker (Screen, Audio) over the page of the chosen
// tab. Choosing a tab makes its page anew, so a page's own view state (an open zoom list, the custom
// background colour) starts again; the pages follow the session's document themselves and make
// every edit through the session. The panel changes nothing itself.
//
// GUI thread.

#include <QString>
#include <QWidget>
#include <array>

class QVBoxLayout;

namespace ostraline {

class EditorSession;
class ScreenInspector;
class SegmentedPicker;

class Inspector : public QWidget {
    Q_OBJECT
public:
    enum class Tab { screen, audio };
    static constexpr std::array<Tab, 2> allTabs = {Tab::screen, Tab::audio};

    // The tab's stored text: "screen", "audio".
    static QString tabText(Tab tab);
    // The segment's title: the text with its first letter capitalised.
    static QString segmentTitle(Tab tab);
    // The segment's icon, by its freedesktop name.
    static QString segmentIconName(Tab tab);

    explicit Inspector(EditorSession& session, Tab tab = Tab::screen, QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    // Shows the tab's page, made anew, unless it is the tab shown.
    void setTab(Tab tab);
    // The page shown.
    QWidget* page() const { return page_; }
    // The page shown when it is the screen page, else none.
    ScreenInspector* screenPage() const;
    SegmentedPicker* picker() const { return picker_; }

signals:
    void tabChanged();

private:
    QWidget* makePage(Tab tab);

    EditorSession& session_;
    Tab tab_;
    SegmentedPicker* picker_;
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
};

} // namespace ostraline
