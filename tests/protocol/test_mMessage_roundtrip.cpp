// Round trips of whole controller images through the real receive path, the panel, the send
// path and the settings files: read, verify, write back unedited, save and load. Random
// images within every field's range, and the edges, in both layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "link/uRS232Link.h"
#include "model/mConfigure.h"
#include "panels/funConfigure.h"
#include "panels/funGuard.h"
#include "panels/funProgram.h"
#include "protocol/mMessage.h"
#include "tests/model/file_builders.h"
#include "tests/panels/panel_state.h"
#include "tests/support/controller_frames.h"
#include "tests/support/pty_pair.h"

namespace {

namespace fs = std::filesystem;
using files::Bytes;

constexpr int kPort = 6;
constexpr int kImagesPerLayout = 600;
constexpr std::uint32_t kSeed = 20261212;

// Where the tool corrects a value on purpose, whatever the controller holds.
constexpr std::size_t kCmByte1 = 21;
constexpr std::uint8_t kCmByte1Bit3 = 0x08;
constexpr std::size_t kLimitSpeed = 37;
constexpr std::size_t kCanFlags = 44;
constexpr std::uint8_t kSpeedLimiterOn = 0x20;

// The image a write of the unedited panel sends: with the speed limiter off there is no
// fixed limit, and bit 3 of CM byte 1 is written as off.
Bytes Corrected(Bytes image)
{
    image[kCmByte1] &= static_cast<std::uint8_t>(~kCmByte1Bit3);
    if (!(image[kCanFlags] & kSpeedLimiterOn)) {
        image[kLimitSpeed] = kNoFixedLimit >> 8;
        image[kLimitSpeed + 1] = kNoFixedLimit & 0xFF;
    }
    return image;
}

void PutWord(Bytes& image, std::size_t at, std::uint16_t value)
{
    image[at] = static_cast<std::uint8_t>(value >> 8);
    image[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Every byte at both ends and at the two bytes the line escapes, then images that sit on
// the panel's own borders: the limit either side of "NO LIMIT", the ON/OFF2 switch type with
// and without the cruise feature, the limiter off with a limit that is not "no limit".
std::vector<Bytes> EdgeImages(std::size_t size)
{
    std::vector<Bytes> images;
    for (std::uint8_t fill : {0x00, 0xFF, 0x0A, 0x13, 0x55, 0xAA}) images.emplace_back(size, fill);
    for (std::uint16_t limit : {54600, 54601, 65000, 65535, 0}) {
        for (std::uint8_t flags : {0x20, 0x00}) {
            Bytes image(size, 0x5A);
            PutWord(image, kLimitSpeed, limit);
            image[kCanFlags] = flags;
            image[36] = 0xFF;  // every feature gate open
            images.push_back(image);
        }
    }
    for (std::uint8_t features : {0x00, 0x40}) {
        Bytes image(size, 0x33);
        image[20] = 0x1C;  // switch type 7
        image[36] = features;
        PutWord(image, 24, 22749);
        images.push_back(image);
    }
    return images;
}

class RoundTripTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(pty_.ok());
        setenv("KESTA_COM6", pty_.device.c_str(), 1);
        // A backup of every image is the subject of other tests; a data folder that cannot
        // be made keeps these to one log line each.
        setenv("XDG_DATA_HOME", "/dev/null/kesta-roundtrip", 1);
        fs::create_directories(dir_);
        RS232_ClearRxBuf();
        RS232Data.port = kPort;
        RS232_Open();
        ASSERT_EQ(RS232Data.isOpen, 1);
        apData_bCheckPort = 0;
        fPRO_SetProgramming(0);
    }
    void TearDown() override
    {
        RS232_Close();
        unsetenv("KESTA_COM6");
        if (dataHome_) setenv("XDG_DATA_HOME", dataHome_->c_str(), 1);
        fs::remove_all(dir_);
        ResetConnection();
    }
    static void Feed(const Bytes& wire)
    {
        for (std::uint8_t b : wire) RS232_PutRxChar(b);
        MSG_Handler();
    }
    static std::string Newest() { return LogTexts().empty() ? std::string() : LogTexts().front(); }

    // One image through every round trip; the first failure stops the image.
    void RoundTrip(const Bytes& image)
    {
        const std::size_t size = image.size();
        const Bytes expected = Corrected(image);

        ClearLog();
        fPRO_SetProgramming(0);
        // The last image ended with a file loaded; a read over a file's values would ask
        // whether to keep them, and each image starts from a plain read.
        CFG_Current().source = ConfigSource{};
        Feed(ConfigurationResponse(image));
        ASSERT_EQ(Newest(), "Get configure OK");
        // The backup could not be kept: said once, and the read went on all the same.
        ASSERT_EQ(LogTexts().size(), 2u);
        ASSERT_TRUE(LogTexts().back().starts_with("Backup failed: cannot create ")) << LogTexts().back();
        ASSERT_FALSE(fGRD_IsEdited()) << "right after a read nothing is edited";

        Feed(CrcResponse(image));
        ASSERT_EQ(Newest(), "Verify OK") << "showing changed the records";

        fPRO_SetProgramming(1);
        Feed(ConfigurationResponse(image));
        const Bytes sent = pty_.Read(size + 4);
        ASSERT_EQ(sent.size(), size + 4);
        ASSERT_EQ(Bytes(sent.begin() + 1, sent.begin() + 1 + static_cast<std::ptrdiff_t>(size)), expected);

        // The acknowledgement names exactly the corrections.
        ClearLog();
        Feed(Wire({0x03, 0x00}));
        const auto corrections = static_cast<std::size_t>(
            (image[kCmByte1] & kCmByte1Bit3 ? 1 : 0) +
            (image[kLimitSpeed] != expected[kLimitSpeed] || image[kLimitSpeed + 1] != expected[kLimitSpeed + 1] ? 1
                                                                                                                : 0));
        const std::vector<std::string> log = LogTexts();
        ASSERT_EQ(log.back(), "ACK");
        if (corrections == 0)
            ASSERT_EQ(log, (std::vector<std::string>{"No changes written", "ACK"}));
        else
            ASSERT_EQ(log.size(), corrections + 1) << log.front();

        // Then the controller is read back, and what it holds is what was written.
        ASSERT_EQ(pty_.Read(3).size(), 3u) << "the read-back request";
        Feed(ConfigurationResponse(expected));
        ASSERT_EQ(Newest(),
                  "Written and verified: " + std::to_string(corrections) + (corrections == 1 ? " change" : " changes"));

        // Saved, the file holds the written image; loaded and saved again, the same file.
        ASSERT_EQ(CFG_SaveSVT(first_.c_str()), 1);
        const Bytes saved = files::ReadFile(first_);
        ASSERT_EQ(Bytes(saved.begin() + 7, saved.begin() + 7 + static_cast<std::ptrdiff_t>(size)), expected);
        ASSERT_EQ(CFG_LoadFile(first_.c_str()), 1);
        ASSERT_EQ(CFG_SaveSVT(second_.c_str()), 1);
        ASSERT_EQ(files::ReadFile(second_), saved);
    }

    void RunLayout(std::uint8_t swVersion, std::size_t size)
    {
        MSGData.swVersion = swVersion;
        std::mt19937 random(kSeed + swVersion);
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<Bytes> images = EdgeImages(size);
        while (images.size() < kImagesPerLayout) {
            Bytes image(size);
            for (std::uint8_t& b : image) b = static_cast<std::uint8_t>(byte(random));
            images.push_back(image);
        }
        for (std::size_t i = 0; i < images.size(); ++i) {
            RoundTrip(images[i]);
            if (HasFatalFailure()) {
                ADD_FAILURE() << "image " << i << " of software version " << int{swVersion} << " (seed " << kSeed
                              << ")";
                return;
            }
        }
    }

    PtyPair pty_;
    std::optional<std::string> dataHome_ =
        std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME")) : std::nullopt;
    // Files on a memory file system where there is one: each save waits for its data to reach the disk.
    fs::path dir_ = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                    ("kesta-roundtrip-" + std::to_string(getpid()));
    fs::path first_ = dir_ / "first.svt";
    fs::path second_ = dir_ / "second.svt";
};

TEST_F(RoundTripTest, NewLayoutImagesComeBackAsTheyWere) { RunLayout(18, kImageNewSize); }

TEST_F(RoundTripTest, OldLayoutImagesComeBackAsTheyWere) { RunLayout(17, kImageOldSize); }

}  // namespace
