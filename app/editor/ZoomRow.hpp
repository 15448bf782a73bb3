#pragma once
// One zoom beat in the zoom list: a dot (the accent colour for a generated beat, orange once edited
// by hand), its stored start and end, its depth, a button that moves the playhead to it and one that
// deletes it. A click elsewhere on the row selects the beat. The row of the selected beat opens up
// with fields for its exact start and end and number fields with steppers for its depth and ramps.
//
// Every write takes the row's beat, changes one field, and stores it through the session's edit path
// (which marks it edited by hand); the row then shows what was stored, since the list refreshes it from
// the document. Times are seconds of source time.
//
// GUI thread.

#include "model/ZoomBeat.hpp"

#include <QWidget>

class QLabel;
class QToolButton;

namespace ostraline {

class EditorSession;
class NumberField;

class ZoomRow : public QWidget {
    Q_OBJECT
public:
    enum class Field { start, end, depth, easeIn, easeOut };

    struct Range {
        double minimum;
        double maximum;
        double step;
    };
    static constexpr Range depthRange{1.05, 3.0, 0.05};
    static constexpr Range easeRange{0.05, 2.0, 0.05};

    // `session` must outlive the row. `duration`: the recording's, the latest end a typed end may have.
    ZoomRow(EditorSession& session, ZoomBeat beat, double duration, QWidget* parent = nullptr);

    // Shows a beat (the same id, as stored now); writes nothing.
    void setBeat(ZoomBeat beat, double duration);
    const ZoomBeat& beat() const { return beat_; }
    // Opens or closes the editing lines.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // `beat` with an entered value written into one field: the start kept between 0 and 0.3 s before
    // the end, the end between 0.3 s after the start and `duration`, the depth and ramps limited to
    // their ranges.
    static ZoomBeat written(ZoomBeat beat, Field field, double value, double duration);
    // A value limited to a range (below: the minimum; above: the maximum).
    static double limited(double value, const Range& range);
    // The first line's text: "10.00 – 12.00" and "1.5×".
    static QString timesText(const ZoomBeat& beat);
    static QString depthText(const ZoomBeat& beat);

    QColor dotColour() const;
    QLabel* timesLabel() const { return times_; }
    QLabel* depthLabel() const { return depth_; }
    QToolButton* seekButton() const { return seek_; }
    QToolButton* deleteButton() const { return delete_; }
    // The editing lines' controls; none while the row is closed.
    NumberField* field(Field field) const;
    QToolButton* stepUpButton(Field field) const;
    QToolButton* stepDownButton(Field field) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void openEditing();
    void closeEditing();
    void refresh();
    void write(Field field, double value);
    void seekHere();
    static const Range* rangeOf(Field field);
    static double valueOf(const ZoomBeat& beat, Field field);

    EditorSession& session_;
    ZoomBeat beat_;
    double duration_;
    bool selected_ = false;
    QWidget* dot_;
    QLabel* times_;
    QLabel* depth_;
    QToolButton* seek_;
    QToolButton* delete_;
    QWidget* editing_ = nullptr;
    NumberField* fields_[5] = {};
    QToolButton* ups_[5] = {};
    QToolButton* downs_[5] = {};
};

} // namespace ostraline
