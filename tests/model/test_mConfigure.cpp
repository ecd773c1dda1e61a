// Device image codec and CAN database block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "model/mCANdatabase.h"
#include "model/mConfigure.h"
#include "panels/funConfigure.h"
#include "model/records.h"
#include "tests/model/file_builders.h"

namespace {

// Starts from zeroed records and an empty database and list; the base fixture puts
// everything back afterwards.
class CodecTest : public files::FilesTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so the zeroing below holds when the test body starts,
        // whatever the base setup put in the records.
        FilesTest::SetUp();
        clearRecords();
    }
    // This is static so that tests can also wipe the records part-way through, between taking a
    // snapshot and decoding into them. memset also zeroes every bit-field and any padding.
    static void clearRecords()
    {
        std::memset(&objPedal, 0, sizeof objPedal);
        std::memset(&objPPM, 0, sizeof objPPM);
        std::memset(&objCM, 0, sizeof objCM);
        std::memset(&objSPDLMT, 0, sizeof objSPDLMT);
        std::memset(&objCAN, 0, sizeof objCAN);
        std::memset(&objEXT, 0, sizeof objEXT);
    }
};

// Field values whose 16-bit halves differ and which set bits in every bit-field byte.
void setGoldenRecords()
{
    // The image is big-endian: 0x0123 in p10 becomes bytes 0x01, 0x23 at offsets 1 and 2, and
    // limitSpeedD 0xC3D4 becomes 0xC3, 0xD4 at 10.
    objPedal.pedalType = 0x01;
    objPedal.p10 = 0x0123;
    objPedal.p11 = 0x0345;
    objPedal.p20 = 0x0267;
    objPedal.p21 = 0x0389;
    objPedal.spare9 = 0xA5;
    objPedal.limitSpeedD = 0xC3D4;

    objPPM.ppmWord = 0x1234;
    objPPM.ppmByte2 = 0x56;
    // ppm3Lo and ppm3Hi share byte 15: ppm3Hi is the high nibble and ppm3Lo the low nibble, so 0xA
    // and 0x7 give 0xA7.
    objPPM.ppm3Lo = 0x7;
    objPPM.ppm3Hi = 0xA;
    // Byte 16 packs brakeOverride in bit 7 (0x80), ppm4Mid in bits 4..6 (5 << 4 = 0x50) and ppm4Lo
    // in the low nibble (0x09), for 0xD9.
    objPPM.ppm4Lo = 0x9;
    objPPM.ppm4Mid = 0x5;
    objPPM.brakeOverride = 1;
    objPPM.ppmByte5 = 0x11;
    objPPM.ppmByte6 = 0x22;
    objPPM.ppmByte7 = 0x33;

    // Byte 20 is built from cmFlag7 in bit 7 (0x80), cmMode56 in bits 5..6 (2 << 5 = 0x40),
    // switchType in bits 2..4 (5 << 2 = 0x14), cmFlag1 in bit 1 and switchDigital in bit 0. That
    // gives 0xD5.
    objCM.switchDigital = 1;
    objCM.cmFlag1 = 0;
    objCM.switchType = 5;
    objCM.cmMode56 = 2;
    objCM.cmFlag7 = 1;
    objCM.cmByte1 = 0x89;
    objCM.cruiseSpeed1 = 0x1F40;
    objCM.cruiseSpeed2 = 0x2EE0;
    objCM.cruiseSpeed3 = 0x3A98;
    // The eight switch window bytes are copied as they are, with no reordering, to offsets 28..35.
    const std::uint8_t windows[8] = {0xF0, 0xE1, 0xC2, 0xB3, 0x84, 0x75, 0x46, 0x17};
    std::memcpy(objCM.switchWindow, windows, 8);

    // Byte 36 is feature7 (bit 7, here 0), cruiseFeature (bit 6), feature5 (bit 5), limitFeature
    // (bit 4) and featureBits0to3 in the low nibble. That gives 0x7A.
    objSPDLMT.featureBits0to3 = 0xA;
    objSPDLMT.limitFeature = 1;
    objSPDLMT.feature5 = 1;
    objSPDLMT.cruiseFeature = 1;
    objSPDLMT.feature7 = 0;
    // 65000 is 0xFDE8, which lands as 0xFD, 0xE8 at offsets 37..38 and uses the full 16-bit range.
    objSPDLMT.limitSpeed = 65000;
    objSPDLMT.limitSpeedB = 0x5208;
    objSPDLMT.limitSpeedC = 0x6A4B;
    objSPDLMT.limitFlags7 = 0x83;

    // Byte 44 packs canModeSel in bits 6..7 (2 << 6 = 0x80), speedLimiterOn in bit 5 (0x20),
    // canSignalOn in bits 1..4 (0b1010 << 1 = 0x14) and canMode in bit 0. That gives 0xB5.
    objCAN.canMode = 1;
    objCAN.canSignalOn = 0b1010;
    objCAN.speedLimiterOn = 1;
    objCAN.canModeSel = 2;
    // Each signal takes 8 bytes from offset 45: idHigh, idLow, mb, lb, res, with every word
    // big-endian. For k = 1 that is 0x18F1, 0x0B01, 8, 0x31 and res 0x1213, written as 0x18 0xF1
    // 0x0B 0x01 0x08 0x31 0x12 0x13.
    for (int k = 0; k < 4; ++k) {
        objCAN.canSignal[k].idHigh = static_cast<std::uint16_t>(0x18F0 + k);
        objCAN.canSignal[k].idLow = static_cast<std::uint16_t>(0x0A01 + 0x100 * k);
        objCAN.canSignal[k].mb = static_cast<std::uint8_t>(7 + k);
        objCAN.canSignal[k].lb = static_cast<std::uint8_t>(0x30 + k);
        objCAN.canSignal[k].res = static_cast<std::uint16_t>(0x0102 + 0x1111 * k);
    }
    objCAN.canPresent = 1;
    objCAN.canChoice = 3;
    // Byte 79 holds rpmSafety in bit 7 and rpmCarried in the low seven bits: 0x80 | 0x2A = 0xAA.
    objCAN.rpmCarried = 0x2A;
    objCAN.rpmSafety = 1;

    // These three words sit at offsets 80..85, past the 80 bytes that the old image holds, so only
    // the new codec carries them.
    objEXT.p30 = 0x0BCD;
    objEXT.p31 = 0x0D0E;
    objEXT.extWord4 = 0x7F80;
}

// The same values as the controller's image, written out from the offset table.
const std::vector<std::uint8_t> kGoldenImage = {
    0x01,                                //  0 pedalType
    0x01, 0x23, 0x03, 0x45,              //  1 p10, 3 p11
    0x02, 0x67, 0x03, 0x89,              //  5 p20, 7 p21
    0xA5,                                //  9 spare9
    0xC3, 0xD4,                          // 10 limitSpeedD
    0x12, 0x34,                          // 12 ppmWord
    0x56,                                // 14 ppmByte2
    0xA7,                                // 15 ppm3Hi 0xA, ppm3Lo 0x7
    0xD9,                                // 16 brakeOverride 1, ppm4Mid 5, ppm4Lo 9
    0x11, 0x22, 0x33,                    // 17..19
    0xD5,                                // 20 cmFlag7 1, cmMode56 2, switchType 5, cmFlag1 0, switchDigital 1
    0x89,                                // 21 cmByte1
    0x1F, 0x40, 0x2E, 0xE0, 0x3A, 0x98,  // 22 cruise speeds 1..3
    0xF0, 0xE1, 0xC2, 0xB3, 0x84, 0x75, 0x46, 0x17,  // 28 switch windows
    0x7A,                                            // 36 features: bits 6, 5, 4 and 0xA
    0xFD, 0xE8,                                      // 37 limitSpeed 65000
    0x52, 0x08, 0x6A, 0x4B,                          // 39 limitSpeedB, 41 limitSpeedC
    0x83,                                            // 43 limitFlags7
    0xB5,                                            // 44 canModeSel 2, speedLimiterOn 1, canSignalOn 0b1010, canMode 1
    0x18, 0xF0, 0x0A, 0x01, 0x07, 0x30, 0x01, 0x02,  // 45 signal 0
    0x18, 0xF1, 0x0B, 0x01, 0x08, 0x31, 0x12, 0x13,  // 53 signal 1
    0x18, 0xF2, 0x0C, 0x01, 0x09, 0x32, 0x23, 0x24,  // 61 signal 2
    0x18, 0xF3, 0x0D, 0x01, 0x0A, 0x33, 0x34, 0x35,  // 69 signal 3
    0x01, 0x03,                                      // 77 canPresent, 78 canChoice
    0xAA,                                            // 79 rpmSafety 1, carried 0x2A
    0x0B, 0xCD, 0x0D, 0x0E, 0x7F, 0x80,              // 80 p30, p31, extWord4
};

// Byte images of the records, to compare whole records after a decode.
std::vector<std::uint8_t> snapshot(bool withExt)
{
    // Comparing raw bytes checks every field, bit-fields included, in one comparison.
    std::vector<std::uint8_t> out;
    auto add = [&out](const auto& rec) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
        out.insert(out.end(), p, p + sizeof rec);
    };
    // The record order is fixed, so snapshots of the same state are always comparable. EXT is left
    // out when withExt is false, because the old image does not carry it.
    add(objPedal), add(objPPM), add(objCM), add(objSPDLMT), add(objCAN);
    if (withExt) add(objEXT);
    return out;
}

// This pads an image with zeros to the full image area, which is what the encoders must leave past
// the bytes they fill. An image longer than kImageAreaSize would be cut to that size.
std::vector<std::uint8_t> area(const std::vector<std::uint8_t>& image)
{
    std::vector<std::uint8_t> out(image);
    out.resize(kImageAreaSize, 0);
    return out;
}

TEST_F(CodecTest, EncodersWriteTheGoldenImageAndClearTheRestOfTheArea)
{
    setGoldenRecords();
    // The 0xEE fill makes any byte the encoder leaves unwritten differ from the zero padding of
    // the expected area.
    std::vector<std::uint8_t> out(kImageAreaSize, 0xEE);
    CFG_GetData(out.data());
    EXPECT_EQ(out, area(kGoldenImage));

    std::vector<std::uint8_t> old(kImageAreaSize, 0xEE);
    // The old encoder fills only the first 80 bytes, leaving out the extension words, and must
    // still clear the rest of the area.
    CFG_GetOldData(old.data());
    const std::vector<std::uint8_t> oldGolden(kGoldenImage.begin(), kGoldenImage.begin() + 80);
    EXPECT_EQ(old, area(oldGolden));
    // The old image's 80 bytes are the same as the start of the new one.
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + 80, out.begin()));
}

TEST_F(CodecTest, NewImageDecodesToTheRecordsAndEncodesBackUnchanged)
{
    setGoldenRecords();
    // The golden state is kept and the records are then wiped, so the decoder has to restore every
    // field itself.
    const auto expected = snapshot(true);
    clearRecords();

    auto in = area(kGoldenImage);
    CFG_SetData(in.data());
    EXPECT_EQ(snapshot(true), expected);
    // These spot checks name a field on failure, where the snapshot comparison only reports
    // differing bytes.
    EXPECT_EQ(objPedal.p10, 0x0123);
    EXPECT_EQ(objCM.switchType, 5);
    EXPECT_EQ(objCAN.rpmSafety, 1);

    std::vector<std::uint8_t> out(kImageAreaSize, 0xEE);
    // Encoding the decoded records again must give back the input byte for byte.
    CFG_GetData(out.data());
    EXPECT_EQ(out, area(kGoldenImage));
}

TEST_F(CodecTest, OldImageDecodesEverythingButTheExtension)
{
    setGoldenRecords();
    const auto expected = snapshot(false);
    clearRecords();
    // Non-zero extension values show whether the old decoder touches objEXT at all.
    objEXT = {0x1111, 0x2222, 0x3333};

    // Offsets 80..85 of this input are zero, so an old decoder that read them would zero objEXT
    // and fail the checks below.
    auto in = area(std::vector<std::uint8_t>(kGoldenImage.begin(), kGoldenImage.begin() + 80));
    CFG_SetOldData(in.data());
    EXPECT_EQ(snapshot(false), expected);
    EXPECT_EQ(objEXT.p30, 0x1111);
    EXPECT_EQ(objEXT.p31, 0x2222);
    EXPECT_EQ(objEXT.extWord4, 0x3333);

    std::vector<std::uint8_t> out(kImageAreaSize, 0xEE);
    CFG_GetOldData(out.data());
    // Only the first 80 bytes are compared here. The first test already requires the rest of the
    // area to be cleared.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 80, kGoldenImage.begin()));
}

// ---- CAN database block ------------------------------------------------------------------

constexpr int kSlotSize = 78;

// These are the fields of one file signal record, in the order that putFileSignal lays them out.
struct SignalBytes {
    std::uint8_t inUse, b0, b1, b2, b3, mb, lb;
    std::uint16_t res;
};

// A 14-byte file signal record: in use, identifier bytes b0..b3, 2 reserved, mb, lb, res LE.
void putFileSignal(std::uint8_t* p, const SignalBytes& s)
{
    // The identifier bytes go low byte first in each pair. b0, b1 form id, and b2, b3 form idHigh,
    // so 0x34, 0x12, 0xF0, 0x18 decode to id 0x1234 and idHigh 0x18F0. Bytes 5, 6 and 11..13 stay
    // zero, and res is stored little-endian at 9..10.
    const std::uint8_t bytes[14] = {s.inUse,
                                    s.b0,
                                    s.b1,
                                    s.b2,
                                    s.b3,
                                    0,
                                    0,
                                    s.mb,
                                    s.lb,
                                    static_cast<std::uint8_t>(s.res & 0xFF),
                                    static_cast<std::uint8_t>(s.res >> 8),
                                    0,
                                    0,
                                    0};
    // This writes exactly 14 bytes, so the caller must have room for a whole record at p.
    std::memcpy(p, bytes, 14);
}

std::array<std::uint8_t, kCanImportRecordSize> importRecord(const std::string& name, std::uint8_t mode, int seed)
{
    // The value-initialised array leaves every unset byte zero. A name shorter than kCanNameSize
    // is therefore followed by zeros.
    std::array<std::uint8_t, kCanImportRecordSize> rec{};
    std::memcpy(rec.data(), name.data(), std::min<std::size_t>(name.size(), kCanNameSize));
    // The mode byte is at offset 120, and the four 14-byte signal records follow from 121.
    rec[120] = mode;
    for (int k = 0; k < 4; ++k) {
        // v makes each set's bytes differ by seed. For seed 1 and k 0, v is 0x10, giving id
        // 0x1210, idHigh 0x1811, mb 7, lb 0 and res 0x0302. Only odd signals are marked in use.
        const auto v = static_cast<std::uint8_t>(seed * 16 + k);
        putFileSignal(rec.data() + 121 + 14 * k,
                      {static_cast<std::uint8_t>(k & 1), v, 0x12, static_cast<std::uint8_t>(v + 1), 0x18,
                       static_cast<std::uint8_t>(k * 8 + 7), static_cast<std::uint8_t>(k * 8),
                       static_cast<std::uint16_t>(0x0201 + seed * 0x0101 + k)});
    }
    return rec;
}

// This turns a signal into its 14-byte file form through the codec itself, so signals can be
// compared as byte arrays.
std::array<std::uint8_t, 14> fileRecord(const CanMsgSignal& s)
{
    std::array<std::uint8_t, 14> out{};
    CAM_EncodeSignal(s, out.data());
    return out;
}

TEST_F(CodecTest, EmptyDatabaseGivesAnAllZeroBlockAndStaysEmpty)
{
    // An empty database must give a count byte of 0 and all-zero slots. The 0xEE fill exposes any
    // byte left unwritten.
    std::vector<std::uint8_t> block(kCanBlockSize, 0xEE);
    CFG_GetExt(block.data());
    EXPECT_EQ(block, std::vector<std::uint8_t>(kCanBlockSize, 0));

    // Decoding that block must keep the database empty and leave only the "unknown" label in the
    // list.
    CFG_SetExt(block.data());
    EXPECT_EQ(CAMData.count, 0);
    EXPECT_EQ(files::ListLabels(), std::vector<std::string>{"unknown"});
}

TEST_F(CodecTest, HandBuiltBlockDecodesIntoTheDatabase)
{
    // Slot: name 0..19, mode 20, file signal records at 21 + 14k.
    std::vector<std::uint8_t> block(kCanBlockSize, 0);
    // Entries are numbered from 1 and entry s is read from slot s. With a count of 2, slots 1 and
    // 2 are read and slot 0 stays zero.
    block[0] = 2;
    // Slot s starts at block byte 1 + s * kSlotSize, just after the count byte.
    std::uint8_t* slot1 = block.data() + 1 + kSlotSize;
    std::memcpy(slot1, "Truck A", 7);
    slot1[20] = 1;
    putFileSignal(slot1 + 21, {1, 0x34, 0x12, 0xF0, 0x18, 63, 56, 0x0A0B});
    // This is signal 3, at 21 + 14 * 3 in the slot. The res value 0x8001 sets the top bit, so a
    // sign-extending decode would show.
    putFileSignal(slot1 + 21 + 14 * 3, {1, 0xFE, 0xCA, 0xAD, 0xDE, 13, 0, 0x8001});
    std::uint8_t* slot2 = block.data() + 1 + 2 * kSlotSize;
    // With twenty name bytes and no zero among them, the decoder must keep 19 bytes and add the
    // terminator itself.
    std::memset(slot2, 'X', 20);  // no terminator inside the name field

    CFG_SetExt(block.data());
    ASSERT_EQ(CAMData.count, 2);
    const CanMsgSet& e = CAMData.entry[1];
    EXPECT_STREQ(e.name, "Truck A");
    EXPECT_EQ(e.canMode, 1);
    EXPECT_EQ(e.signal[0].inUse, 1);
    EXPECT_EQ(e.signal[0].id, 0x1234u);
    EXPECT_EQ(e.signal[0].idHigh, 0x18F0);
    EXPECT_EQ(e.signal[0].mb, 63);
    EXPECT_EQ(e.signal[0].lb, 56);
    EXPECT_EQ(e.signal[0].res, 0x0A0B);
    EXPECT_EQ(e.signal[3].id, 0xCAFEu);
    EXPECT_EQ(e.signal[3].idHigh, 0xDEAD);
    EXPECT_EQ(e.signal[3].res, 0x8001);
    // Signal 1 was never written, so its all-zero record must read back as not in use.
    EXPECT_EQ(e.signal[1].inUse, 0);
    EXPECT_EQ(std::string(CAMData.entry[2].name), std::string(19, 'X'));
}

TEST_F(CodecTest, SeveralSetsSurviveEncodeThenDecode)
{
    // This name is longer than the 19 bytes a block slot keeps, so it comes back cut.
    const std::string longName = "Long name with more than nineteen characters";
    const std::array names = {std::string("Bus"), longName, std::string("Tractor 7")};
    for (int i = 0; i < 3; ++i) {
        // The mode alternates 0, 1, 0 through i & 1. Seeds 1..3 give each set different signal
        // bytes.
        const auto rec = importRecord(names[i], static_cast<std::uint8_t>(i & 1), i + 1);
        CAM_Import(i + 1, rec.data());
    }
    // A full copy of the database, kept to compare against after the round trip.
    const CanDatabase before = CAMData;

    std::vector<std::uint8_t> block(kCanBlockSize, 0xEE);
    CFG_GetExt(block.data());
    EXPECT_EQ(block[0], 3);
    // Three sets fill slots 0..3, which end at block byte 1 + 4 * kSlotSize. Every byte from there
    // to the end must be zero.
    EXPECT_TRUE(std::all_of(block.begin() + 1 + 4 * kSlotSize, block.end(), [](auto b) { return b == 0; }));

    // The database is emptied first, so everything checked afterwards comes from decoding the
    // block.
    CAM_Init();
    CFG_SetExt(block.data());
    ASSERT_EQ(CAMData.count, 3);
    EXPECT_STREQ(CAMData.entry[1].name, "Bus");
    EXPECT_EQ(std::string(CAMData.entry[2].name), longName.substr(0, 19));
    EXPECT_STREQ(CAMData.entry[3].name, "Tractor 7");
    // Decoding rebuilds the list labels: "unknown" first, then the names in entry order.
    EXPECT_EQ(files::ListLabels(), (std::vector<std::string>{"unknown", "Bus", longName.substr(0, 19), "Tractor 7"}));
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(CAMData.entry[s].canMode, before.entry[s].canMode);
        // The file record carries every signal field, so equal records mean equal signals.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(fileRecord(CAMData.entry[s].signal[k]), fileRecord(before.entry[s].signal[k]));
    }
}

TEST_F(CodecTest, CountByteAboveTheTableIsReadAsAFullDatabase)
{
    std::vector<std::uint8_t> block(kCanBlockSize, 0);
    // A count above the table's size must be read as the largest count, 24, and not run past the
    // last slot.
    block[0] = 200;
    // Slot s gets the one-letter name '@' + s followed by zero bytes, so slot 1 is "A" and slot 24
    // is "X".
    for (int s = 1; s <= 24; ++s) block[1 + s * kSlotSize] = static_cast<std::uint8_t>('@' + s);

    CFG_SetExt(block.data());
    EXPECT_EQ(CAMData.count, 24);
    EXPECT_STREQ(CAMData.entry[24].name, "X");
    // 25 labels: "unknown" plus the 24 sets.
    EXPECT_EQ(files::ListLabels().size(), 25u);

    // The buffer is 16 bytes longer than the block and filled with 0xEE. The encoder must write
    // count 24 and stop exactly at kCanBlockSize.
    std::vector<std::uint8_t> again(kCanBlockSize + 16, 0xEE);
    CFG_GetExt(again.data());
    EXPECT_EQ(again[0], 24);
    EXPECT_TRUE(std::all_of(again.begin() + kCanBlockSize, again.end(), [](auto b) { return b == 0xEE; }));
}

}  // namespace
