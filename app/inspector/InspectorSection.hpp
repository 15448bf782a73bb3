#pragma once
// One titled group of rows on an inspector page (a section of the screen or the audio page): a
// header, then labelled rows and rows across the width. A section is made once with its page and
// shows each new project through refresh(), which writes nothing; its controls write the session's
// document only on user actions.
//
// GUI thread.

#include "model/Project.hpp"

#include <QGroupBox>
#include <QString>
#include <functional>

class QFormLayout;
class QLabel;

namespace ostraline {

class ContinuousSlider;

class InspectorSection : public QGroupBox {
    Q_OBJECT
public:
    explicit InspectorSection(const QString& title, QWidget* parent = nullptr);

    // Shows `project` (the stored project of the open document, in source time).
    virtual void refresh(const Project& project) = 0;

protected:
    QFormLayout* rows() const { return rows_; }
    // A row with a label on the left and `field` beside it.
    void addRow(const QString& label, QWidget* field);
    // A row across the section's width.
    void addRow(QWidget* wide);
    // A note row (caption font, secondary colour) across the width.
    QLabel* addNote(const QString& text = {});
    // A labelled slider row over `minimum` … `maximum`, continuous, without a readout: every value
    // the user moves it to (each step of a drag) calls `set` at once. refresh() gives it its value.
    ContinuousSlider* addSlider(const QString& title, double minimum, double maximum,
                                std::function<void(double)> set);
    // Shows or leaves out the row that holds `field` (a left-out row takes no room).
    void setRowShown(QWidget* field, bool shown);

private:
    QFormLayout* rows_;
};

} // namespace ostraline
