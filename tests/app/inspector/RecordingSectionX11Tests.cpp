// "Re-record, Keep the Edit" on the real X server: one press starts a retake of the open document.

#include "app/inspector/InspectorFixture.hpp"
#include "inspector/RecordingSection.hpp"

#include <QPushButton>
#include <QTest>

namespace ostraline::test {
namespace {

TEST(RecordingSectionX11, ReRecordStartsARetakeOfTheOpenEdit) {
    InspectorSession session;
    session.setCapturesSystemAudio(false);
    // The fixture's helpers live in the other test executable.
    Recording recording(Url::fromFilePath("/nonexistent/take.mov"), {1920, 1080}, 60, 30, {});
    session.setDocument(OstralineDocument(Project(Uuid(), "Untitled", recording, Project::standardCanvas(),
                                                  Project::standardCamera(), Project::standardCursor(),
                                                  std::nullopt, Project::standardAudio(), std::nullopt, {}),
                                          {}));
    RecordingSection section(session);
    QTest::mouseClick(section.retakeButton(), Qt::LeftButton);
    EXPECT_TRUE(session.isRetaking());
    ASSERT_TRUE(session.tasks().waitForIdle(20s));
    EXPECT_EQ(session.phase().kind(), EditorSession::Phase::Kind::recording)
        << session.lastError().value_or("").toStdString();
    session.stopRecording();
    ASSERT_TRUE(session.tasks().waitForIdle(30s));
    EXPECT_FALSE(session.isRetaking());
}

} // namespace
} // namespace ostraline::test
