#pragma once
// The screen page's last section, "Export": a button per built-in preset that starts an export,
// the presets of the canvas's shape first and the others folded away under "Other shapes", a note
// when a transparent canvas would lose its transparency, and "Save Project…". The export and the
// save are the session's.
//
// GUI thread.

#include "export/ExportPreset.hpp"
#include "inspector/InspectorSection.hpp"

#include <QPushButton>
#include <vector>

class QToolButton;

namespace ostraline {

class EditorSession;
class SymbolLabel;

// One preset's button: its name, an "ALPHA" badge for presets that keep transparency, and its
// pixel size (orange under "Other shapes").
class PresetButton : public QPushButton {
    Q_OBJECT
public:
    PresetButton(ExportPreset preset, bool mismatched, QWidget* parent = nullptr);

    const ExportPreset& preset() const { return preset_; }
    bool mismatched() const { return mismatched_; }
    // "1280×720": whole pixels, the multiplication sign between.
    static QString sizeText(const ExportPreset& preset);
    const QLabel* badge() const { return badge_; }
    const QLabel* size() const { return size_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    ExportPreset preset_;
    bool mismatched_;
    QLabel* badge_ = nullptr;
    QLabel* size_;
};

class ExportSection : public InspectorSection {
    Q_OBJECT
public:
    explicit ExportSection(EditorSession& session, QWidget* parent = nullptr);

    void refresh(const Project& project) override;

    // The rows shown, in order: the matching presets, and those under "Other shapes" (shown or
    // folded away).
    std::vector<const PresetButton*> matchingRows() const;
    std::vector<const PresetButton*> otherRows() const;
    bool showsOtherShapes() const;
    bool isOtherShapesExpanded() const;
    void setOtherShapesExpanded(bool expanded);

private:
    void showSession();

    EditorSession& session_;
    SymbolLabel* transparentNote_;
    // One button per preset in each list, in menu order; those of the other list are hidden.
    std::vector<PresetButton*> matching_;
    std::vector<PresetButton*> others_;
    QToolButton* disclosure_;
    QWidget* otherShapes_;
};

} // namespace ostraline
