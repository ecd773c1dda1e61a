// The configuration value on its own: the image codec, the files read into and written from
// values, the comparison in the operator's terms, and the product checks. No panel here.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/mConfigure.h"
#include "tests/model/file_bytes.h"

namespace {

using Image = std::array<std::uint8_t, kImageAreaSize>;

// Every image byte different, so that a field read from the wrong place shows.
Image countingImage()
{
    // Each of the image's kImageNewSize bytes gets i * 7 + 3 modulo 256, so byte 0 is 3, byte 36
    // is 255 and byte 37 wraps to 6; because 7 is odd, no two of the first 256 indices share a
    // value. Any bytes past kImageNewSize keep the zero from value-initialisation.
    Image image{};
    for (int i = 0; i < kImageNewSize; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

// Turns each change into one comparable string, "label: before -> after [unit]", with the bracket
// left off when the unit is empty, e.g. "Cruise 1 (km/hr): 0 -> 100 [km/h]".
std::vector<std::string> lines(const std::vector<FieldChange>& changes)
{
    std::vector<std::string> out;
    for (const FieldChange& c : changes)
        out.push_back(c.label + ": " + c.before + " -> " + c.after + (c.unit.empty() ? "" : " [" + c.unit + "]"));
    return out;
}

TEST(ConfigValue, AnImageDecodesAndEncodesByteForByteInBothLayouts)
{
    const Image image = countingImage();
    for (const ImageLayout layout : {ImageLayout::New, ImageLayout::Old}) {
        // Labels a failure with the layout's image size, since the loop runs once per layout.
        SCOPED_TRACE(CFG_ImageSize(layout));
        Config value;
        CFG_Decode(value, layout, image.data());
        Image again{};
        CFG_Encode(value, layout, again.data());
        // Only the layout's own bytes must come back; in the old layout the counting bytes past
        // its size are never read, so they cannot be expected back.
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + CFG_ImageSize(layout), again.begin()));
        // The buffer starts zeroed, so any non-zero byte past the layout's size means the encoder
        // wrote outside its image.
        EXPECT_TRUE(std::all_of(again.begin() + CFG_ImageSize(layout), again.end(), [](auto b) { return b == 0; }));
    }
}

TEST(ConfigValue, TheOldLayoutKeepsTheFieldsItLacks)
{
    Config value;
    // A value set before decoding shows whether the old-layout decode touches a field its shorter
    // image does not carry.
    value.ext.p30 = 1234;
    CFG_Decode(value, ImageLayout::Old, countingImage().data());
    EXPECT_EQ(value.ext.p30, 1234);
}

TEST(ConfigValue, TwoValuesAreIndependentOfEachOtherAndOfTheCurrentOne)
{
    Config& current = CFG_Current();
    const Config kept = current;
    Config a;
    a.cm.cruiseSpeed1 = 9100;
    Config b = a;
    b.cm.cruiseSpeed1 = 11375;
    EXPECT_EQ(a.cm.cruiseSpeed1, 9100);
    // Only the ConfigRecords base is compared byte for byte, leaving out the rest of Config such
    // as its source.
    EXPECT_EQ(std::memcmp(&static_cast<ConfigRecords&>(current), &static_cast<const ConfigRecords&>(kept),
                          sizeof(ConfigRecords)),
              0);
    // The global records are the current value's parts.
    objCM.cruiseSpeed1 = 4550;
    EXPECT_EQ(CFG_Current().cm.cruiseSpeed1, 4550);
    // Puts the current configuration back, because the write to objCM above changed the global
    // state other tests share.
    current = kept;
}

TEST(ConfigCompare, NamesEachChangedFieldInTheOperatorsTerms)
{
    struct Case {
        const char* name;
        void (*change)(ConfigRecords&);
        ImageLayout layout;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing", [](ConfigRecords&) {}, ImageLayout::New, {}},
        {"a cruise speed",
         [](ConfigRecords& c) { c.cm.cruiseSpeed1 = 22750; },
         ImageLayout::New,
         {"Cruise 1 (km/hr): 0 -> 100 [km/h]"}},
        {"the limit to none",
         [](ConfigRecords& c) { c.spdlmt.limitSpeed = kNoFixedLimit; },
         ImageLayout::New,
         {"Speed limit (km/hr): 0 -> NO LIMIT [km/h]"}},
        {"a switch type by its name",
         [](ConfigRecords& c) { c.cm.switchType = 6; },
         ImageLayout::New,
         {"Switch type: OEM preset 0 -> Custom"}},
        {"ON/OFF2 compares the window, not cruise 2 and 3",
         [](ConfigRecords& c) {
             c.cm.switchType = kOnOff2SwitchType;
             c.cm.cruiseSpeed2 = 200;
         },
         ImageLayout::New,
         {"Switch type: OEM preset 0 -> Custom + ON/OFF2", "ON/OFF2 upper: 0 -> 200"}},
        {"a CM mode choice", [](ConfigRecords& c) { c.cm.cmMode56 = 1; }, ImageLayout::New, {"CM mode: 3 -> 1"}},
        {"a bit no field carries",
         [](ConfigRecords& c) { c.cm.cmByte1 = 0x01; },
         ImageLayout::New,
         {"Byte 21 (no control): 0x00 -> 0x01"}},
        {"the old layout has no third sensor", [](ConfigRecords& c) { c.ext.p30 = 5; }, ImageLayout::Old, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from two all-zero values and changes only `after`, so every expected
        // line is caused by that one change. The expectations also show that raw zeros are
        // displayed in the operator's terms: switch type 0 reads "OEM preset 0" and CM mode 0
        // reads 3.
        const ConfigRecords before{};
        ConfigRecords after{};
        c.change(after);
        EXPECT_EQ(lines(CFG_Compare(before, after, c.layout)), c.expected);
    }
}

TEST(ConfigFields, EveryFieldReadsBackWhatIsWrittenAndLeavesItsNeighbours)
{
    for (const ConfigField& f : CFG_Fields()) {
        SCOPED_TRACE(std::string(f.label));
        ConfigRecords value{};
        std::memset(&value, 0xA5, sizeof value);
        const ConfigRecords before = value;
        // The largest value the field can hold: 0xFFFF for a word, otherwise width ones, e.g.
        // width 3 gives 7.
        const unsigned top = f.where.word ? 0xFFFFu : (1u << f.where.width) - 1u;
        // The value is first filled with 0xA5, so a write that spills into a neighbouring bit or
        // byte shows up in the whole-value memcmp below once the field is restored.
        CFG_WriteField(value, f.where, top);
        EXPECT_EQ(CFG_ReadField(value, f.where), top);
        CFG_WriteField(value, f.where, CFG_ReadField(before, f.where));
        EXPECT_EQ(std::memcmp(&value, &before, sizeof value), 0) << "writing a field back restores the whole value";
    }
}

TEST(ConfigFiles, ASettingsFileReadsIntoAValueAndWritesBackTheSame)
{
    files::TempDir dir;
    const std::string first = (dir / "first.svt").string();
    const std::string second = (dir / "second.svt").string();
    // Port 7 is written into the header so the test can check the port the reader reports.
    files::WriteFile(
        first, files::NewSettingsFile(files::ExampleImage(0x0123), files::Block({files::ExampleSet("Bus", 1)}), 7));

    const Config kept = CFG_Current();
    Config value;
    FilePort port;
    ASSERT_EQ(CFG_ReadFile(first.c_str(), value, &port), 1) << CFG_LastError();
    EXPECT_EQ(value.pedal.p10, 0x0123);
    EXPECT_EQ(value.canSets.count, 1);
    // Block puts set s into slot s + 1 and byte 0 holds the count, so the first set is entry 1.
    EXPECT_STREQ(value.canSets.entry[1].name, "Bus");
    EXPECT_EQ(value.source.kind, ConfigSource::Kind::File);
    EXPECT_EQ(value.source.path, first);
    EXPECT_TRUE(port.present);
    EXPECT_EQ(port.port, 7);
    EXPECT_EQ(std::memcmp(&static_cast<const ConfigRecords&>(CFG_Current()), &static_cast<const ConfigRecords&>(kept),
                          sizeof(ConfigRecords)),
              0)
        << "reading a file into a value leaves the current configuration alone";

    // The second file is compared byte for byte with the first, which also checks both CRCs and
    // every unused byte the writer produces.
    ASSERT_EQ(CFG_WriteSettings(second.c_str(), value, 7), 1) << CFG_LastError();
    EXPECT_EQ(files::ReadFile(second), files::ReadFile(first));
}

TEST(ConfigFiles, AFileRefusedLeavesTheValueAsItWas)
{
    files::TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        files::Bytes bytes;
        const char* why;
    };
    files::Bytes broken = files::NewSettingsFile(files::ExampleImage(1), files::Block({}));
    // Byte 20 lies inside the image, which the header CRC covers (bytes 0 to 94 of the new
    // layout), so this flip makes the header CRC fail.
    broken[20] ^= 0xFF;
    const Case cases[] = {
        {"a broken settings file", "broken.svt", broken, "not a valid settings file"},
        {"a short configuration file", "short.ccs", files::Bytes(40, 0), "not a valid configuration file"},
        {"a CAN message file", "set.msg", files::Bytes(60, 0x11), "not a .svt, .ccs or .msg file"},
        {"no file", "", {}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "no file" case maps to missing.svt, which is never written.
        const std::string path = (dir / (c.file.empty() ? "missing.svt" : c.file)).string();
        if (!c.file.empty()) files::WriteFile(path, c.bytes);
        Config value;
        value.cm.cruiseSpeed1 = 777;
        // Each refusal returns 0, sets the expected error text, leaves the preset 777 in place and
        // keeps the source kind None.
        EXPECT_EQ(CFG_ReadFile(path.c_str(), value), 0);
        EXPECT_EQ(CFG_LastError(), c.why);
        EXPECT_EQ(value.cm.cruiseSpeed1, 777);
        EXPECT_EQ(value.source.kind, ConfigSource::Kind::None);
    }
}

// Products by their version answer against configurations: the features each has, the image
// layout it speaks, and the pedal and switch types it can have.
TEST(ConfigProduct, AValueIsCheckedAgainstWhatTheProductHas)
{
    using K = ConfigSource::Kind;
    constexpr ImageLayout kNew = ImageLayout::New;
    constexpr ImageLayout kOld = ImageLayout::Old;
    struct Case {
        const char* name;
        ProductIdentity product;
        bool cruise, limit, can;
        ConfigSource source;
        int pedalType;
        int switchType;
        std::vector<std::string> problems;
    };
    // A value from the panel carries a default source; no case using it reports a layout problem.
    const ConfigSource panel{};
    const ConfigSource oldFile{K::File, {}, "old.svt", kOld};
    const ConfigSource newFile{K::File, {}, "new.svt", kNew};
    const ConfigSource oldBackup{K::Backup, {}, "b.svt", kOld};
    // A source from a controller names that controller's product; the case below shows no layout
    // check is made for it, even on a newer controller.
    const ConfigSource fromOldController{K::Controller, {'F', 17, 0}, {}, kOld};
    // clang-format off
    const Case cases[] = {
        {"a VarnoDR file on a VarnoDR", {'F', 18, 'a'}, true, true, true, newFile, 0, 0, {}},
        {"a VarnoDR file on a Ludra", {'S', 18, 0}, true, true, true, newFile, 0, 0,
         {"Ludra has no preset cruise speeds; the configuration sets them",
          "Ludra has no CAN signals; the configuration sets them"}},
        {"a Ludra file on a VarnoC", {'F', 17, 0}, false, true, false, oldFile, 0, 0,
         {"VarnoC has preset cruise speeds; the configuration has none",
          "VarnoC has CAN signals; the configuration has none"}},
        {"a product named by its configuration says nothing of features", {'?', 18, 0}, true, false, false, panel, 0, 0,
         {}},
        {"nothing answered yet", {0, 0, 0}, true, false, false, oldFile, 1, 7, {}},
        {"an old-layout file on a new controller", {'F', 18, 0}, true, true, true, oldFile, 0, 0,
         {"VarnoC (version 18) speaks the new image layout; the configuration was made for the old one"}},
        {"a new-layout file on an old controller", {'F', 17, 0}, true, true, true, newFile, 0, 0,
         {"VarnoC (version 17) speaks the old image layout; the configuration was made for the new one"}},
        {"an old-layout backup on a new controller", {'A', 18, 0}, true, true, false, oldBackup, 0, 0,
         {"Varno (version 18) speaks the new image layout; the configuration was made for the old one"}},
        {"a controller's own configuration has no layout to check", {'F', 18, 0}, true, true, true,
         fromOldController, 0, 0, {}},
        {"a third pedal sensor on an old controller", {'F', 17, 0}, true, true, true, panel, 1, 0,
         {"Pedal type: VarnoC (version 17) has no third pedal sensor; the configuration sets pedal type 1"}},
        {"a third pedal sensor on a new controller", {'F', 18, 0}, true, true, true, panel, 1, 0, {}},
        {"the second ON/OFF switch on a Ludra", {'S', 18, 0}, false, true, false, panel, 0, 7,
         {"Switch type: Ludra has no preset cruise speeds for the second ON/OFF switch; the configuration sets "
          "Custom + ON/OFF2"}},
        {"the second ON/OFF switch on a VarnoC", {'F', 18, 0}, true, true, true, panel, 0, 7, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the features, the pedal type and the switch type are set; everything else is zero.
        // In the expectations, version 17 is the old image layout and version 18 the new one.
        // Pedal type 1 is a third pedal sensor, refused only on version 17. Switch type 7 is
        // refused only on a product without cruise speeds. An all-zero identity, or a product
        // letter of '?', reports no feature or layout problem.
        ConfigRecords value{};
        value.spdlmt.cruiseFeature = c.cruise;
        value.spdlmt.limitFeature = c.limit;
        value.can.canPresent = c.can ? 1 : 0;
        value.pedal.pedalType = static_cast<std::uint8_t>(c.pedalType);
        value.cm.switchType = static_cast<std::uint8_t>(c.switchType);
        EXPECT_EQ(CFG_CheckProduct(value, c.product, c.source), c.problems);
    }
}

// Showing corrects two things with no edit; everything else stays as it was.
TEST(ConfigShown, OnlyTheNoLimitAndTheHiddenBitAreCorrected)
{
    ConfigRecords value{};
    value.can.speedLimiterOn = 0;
    // Speed units here are 227.5 to a km/h, so 90 km/h is 20475, the value ExampleImage also uses
    // for its limit.
    value.spdlmt.limitSpeed = static_cast<std::uint16_t>(90 * kSpeedUnitsPerKmh);
    value.cm.cmByte1 = 0xFF;
    // 22749 is one unit short of 100 km/h; showing must not round it.
    value.cm.cruiseSpeed1 = 22749;
    const ConfigRecords shown = CFG_AsShown(value);
    EXPECT_EQ(shown.spdlmt.limitSpeed, kNoFixedLimit);
    // Clearing bit 3 (0x08) of 0xFF leaves 0xF7.
    EXPECT_EQ(shown.cm.cmByte1, 0xF7);
    EXPECT_EQ(shown.cm.cruiseSpeed1, 22749);
    const std::vector<FieldChange> changes = CFG_Compare(value, shown, ImageLayout::New);
    // Exactly the two corrections are reported, the hidden bit before the speed limit.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].label, "CM byte 1 bit 3");
    EXPECT_EQ(changes[1].label, "Speed limit (km/hr)");

    value.can.speedLimiterOn = 1;
    value.cm.cmByte1 = 0x00;
    // With the limiter on and the bit already clear, showing the value changes nothing.
    EXPECT_TRUE(CFG_Compare(value, CFG_AsShown(value), ImageLayout::New).empty());
}

}  // namespace
