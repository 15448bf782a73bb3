#include "app/inspector/InspectorFixture.hpp"

#include <algorithm>

namespace ostraline::test {

OstralineDocument inspectorDocument(Size size, double duration) {
    Recording recording(Url::fromFilePath("/nonexistent/take.mov"), size, 60, duration, {});
    Project project(Uuid(), "Untitled", recording, Project::standardCanvas(), Project::standardCamera(),
                    Project::standardCursor(), std::nullopt, Project::standardAudio(), std::nullopt, {});
    return OstralineDocument(std::move(project), {});
}

ZoomBeat beatAt(double start, double end, bool generated) {
    ZoomBeat beat;
    beat.start = start;
    beat.end = end;
    beat.center = {0.3, 0.7};
    beat.scale = 1.8;
    beat.rampIn = 0.4;
    beat.rampOut = 0.6;
    beat.isGenerated = generated;
    return beat;
}

bool isShownIn(const QWidget& widget, const QWidget& root) {
    for (const QWidget* w = &widget; w && w != &root; w = w->parentWidget())
        if (w->isHidden()) return false;
    return true;
}

QStringList visibleLabelTexts(const QWidget& root) {
    std::vector<QLabel*> labels;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (isShownIn(*label, root) && !label->text().isEmpty()) labels.push_back(label);
    std::stable_sort(labels.begin(), labels.end(), [&root](QLabel* a, QLabel* b) {
        return a->mapTo(&root, QPoint()).y() < b->mapTo(&root, QPoint()).y();
    });
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    return texts;
}

} // namespace ostraline::test
