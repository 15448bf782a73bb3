// The checks that tell the application whether a recording could use the screen and a microphone,
// against real private X and sound servers.

#include "TestProcesses.hpp"
#include "capture/CaptureAccess.hpp"
#include "capture/InputMonitor.hpp"

#include <gtest/gtest.h>

namespace ostraline {
namespace {

using Microphone = CaptureAccess::Microphone;

TEST(CaptureAccess, TheScreenCanBeCapturedWhereAnXServerAnswers) {
    test::PrivateXServer plain(320, 180);
    test::PrivateXServer withoutRecord(320, 180, {"-extension", "RECORD"});
    test::PrivateXServer withoutSharedMemory(320, 180, {"-extension", "MIT-SHM"});
    ASSERT_TRUE(plain.isRunning());
    ASSERT_TRUE(withoutRecord.isRunning());
    ASSERT_TRUE(withoutSharedMemory.isRunning());

    // Input telemetry is a separate question: a server without RECORD can still be recorded.
    EXPECT_TRUE(CaptureAccess::canCaptureScreen(plain.name()));
    EXPECT_TRUE(CaptureAccess::canCaptureScreen(withoutRecord.name()));
    EXPECT_TRUE(InputMonitor::isEventTapPermitted(plain.name()));
    EXPECT_FALSE(InputMonitor::isEventTapPermitted(withoutRecord.name()));
    // Recordings grab through shared memory, so a server without it cannot be recorded.
    EXPECT_FALSE(CaptureAccess::canCaptureScreen(withoutSharedMemory.name()));
    EXPECT_FALSE(CaptureAccess::canCaptureScreen(":9876"));
}

TEST(CaptureAccess, AMicrophoneIsAnInputSourceTheSoundServerLists) {
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    EXPECT_EQ(CaptureAccess::microphone(), Microphone::available);

    // Without the virtual microphone only the monitors of the outputs are left, which are not one.
    ASSERT_EQ(sound.tool({"pactl", "unload-module", "module-remap-source"}), 0);
    EXPECT_EQ(CaptureAccess::microphone(), Microphone::missing);

    test::TempDir directory;
    const test::ScopedEnvironment noServer("PULSE_SERVER",
                                           "unix:" + (directory.path() / "no-pulse").string());
    EXPECT_EQ(CaptureAccess::microphone(), Microphone::missing);
}

} // namespace
} // namespace ostraline
