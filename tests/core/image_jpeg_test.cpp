// JPEG decoding against ImageMagick's decoding, and the images stored inside
// texture records in every version form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Image.h"
#include "core/ImageBMP.h"
#include "core/JPEGFrame.h"
#include "core/PixelConvert.h"
#include "core/VFSFile.h"
#include "tests/support/Magick.h"
#include "tests/support/TempDir.h"
#include "tools/lib/StoredImageWriter.h"

namespace {

// Decoders may differ in their last bit (IDCT and upsampling rounding).
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Sizes that differ give 1000, above any possible byte difference of 255, so every tolerance
    // check fails.
    if (a.size() != b.size()) return 1000;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// SetUp writes a 37 x 21 test picture (seed 11) as src.ppm in a fresh temporary directory, and
// MakeJPEG has ImageMagick encode that picture with the given options into a named file there.
class JPEGFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test at once, so no case runs without its source picture.
        ASSERT_TRUE(Magick_WritePPM(m_dir.File("src.ppm"), kW, kH, Magick_TestPicture(kW, kH, 11)));
    }
    std::string MakeJPEG(const std::string& name, const std::string& options) {
        std::string path = m_dir.File(name);
        // The paths are quoted for the command, and the JPEG: prefix makes ImageMagick write JPEG
        // whatever the file name says.
        EXPECT_TRUE(Magick_Run("'" + m_dir.File("src.ppm") + "' " + options + " 'JPEG:" + path + "'"));
        return path;
    }
    // Neither 37 nor 21 is a multiple of 8 or 16, so every frame ends in partly filled blocks that
    // the decoder must crop.
    static constexpr int kW = 37, kH = 21;
    CTempDir m_dir;
};

// Each case is decoded twice, by ImageMagick as the reference and by CImage::LoadJPEG; grey
// sources must come back as 8-bit bitmaps with an identity grey table, colour sources as 24-bit
// ones.
TEST_F(JPEGFixture, ColourAndGreyPicturesDecodeAsImageMagickDecodesThem) {
    struct Case {
        const char* options;
        bool grey;
    } cases[] = {
        {"-quality 30", false},
        {"-quality 75 -sampling-factor 2x2", false},
        {"-quality 95 -sampling-factor 1x1", false},
        {"-quality 85 -interlace Plane", false},  // progressive
        {"-colorspace Gray -quality 40", true},
        {"-colorspace Gray -quality 92", true},
    };
    // The counter gives each case its own file, p0.jpg, p1.jpg and so on.
    int n = 0;
    for (const Case& c : cases) {
        std::string path = MakeJPEG("p" + std::to_string(n++) + ".jpg", c.options);
        std::vector<uint8_t> ref;
        ASSERT_TRUE(Magick_ReadRGB(path, ref)) << c.options;
        // The 1 x 1 x 8 image is replaced by the load, as the width check below shows.
        CImage image(1, 1, 8);
        ASSERT_TRUE(image.LoadJPEG(path.c_str())) << c.options;
        const SPackedDIB* dib = image.GetBitmap();
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib->m_width, kW);
        EXPECT_EQ(dib->m_height, kH);
        EXPECT_EQ(image.GetWidth(), kW);
        if (c.grey) {
            ASSERT_EQ(dib->m_bitCount, 8) << c.options;
            // Each table entry takes four bytes: the three colour bytes equal the index and the
            // fourth is 0.
            const uint8_t* table = DIB_ColorTable(dib);
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(table[i * 4] == i && table[i * 4 + 1] == i && table[i * 4 + 2] == i &&
                            table[i * 4 + 3] == 0);
        } else {
            EXPECT_EQ(dib->m_bitCount, 24) << c.options;
        }
        // A tolerance of 2 leaves room for the rounding differences described at MaxDifference.
        EXPECT_LE(MaxDifference(DIB_ToRGB(dib), ref), 2) << c.options;
    }
}

// The core's reading of a stream's markers, on a small stream made by hand
// (start, an application segment, a grey frame of 5 x 3, the first scan's
// header) and on that stream with one fault each.
TEST(JPEGFrame, MarkersAreReadToTheFirstScanAndAStreamThatDoesNotHoldTogetherIsRefused) {
    // SOF: length 11, precision 8, height 3, width 5, one component (id 1, sampling 1x1, table 0).
    // SOS: length 8, one component, tables 0, spectral range 0 to 63. The APP segment's length of
    // 4 counts its own two length bytes and 'J','F'.
    const std::vector<uint8_t> soi = {0xFF, 0xD8}, app = {0xFF, 0xE0, 0x00, 0x04, 'J', 'F'},
                               sof = {0xFF, 0xC0, 0x00, 0x0B, 8, 0x00, 0x03, 0x00, 0x05, 1, 1, 0x11, 0},
                               sos = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0};
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // A lone 0xFF fill byte stands before the SOF marker. The scan is followed by two data bytes
    // and the end marker, and the reader must stop at the scan header before reaching them.
    const std::vector<uint8_t> whole = join({soi, app, {0xFF}, sof, sos, {0x12, 0x34, 0xFF, 0xD9}});
    SJPEGFrame frame;
    ASSERT_TRUE(JPEG_ReadFrame(whole.data(), whole.size(), &frame));
    EXPECT_EQ(frame.width, 5);
    EXPECT_EQ(frame.height, 3);
    EXPECT_EQ(frame.components, 1);
    EXPECT_FALSE(frame.progressive);
    std::vector<uint8_t> progressive = whole;
    // Index 10 is SOF's marker code: 2 (SOI) + 6 (APP) + 1 (fill) + 1 (the 0xFF). Changing 0xC0 to
    // 0xC2 makes the frame progressive.
    progressive[2 + app.size() + 2] = 0xC2;
    ASSERT_TRUE(JPEG_ReadFrame(progressive.data(), progressive.size(), &frame));
    EXPECT_TRUE(frame.progressive);

    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> d = whole;
        d[at] = value;
        return d;
    };
    // atSof = 2 + 6 + 1 = 9 and atSos = 9 + 13 = 22. Inside SOF, +1 is the marker code, +6 the low
    // byte of the height, +8 the low byte of the width and +9 the component count. Inside SOS, +4
    // is the component count.
    const size_t atSof = soi.size() + app.size() + 1;  // after the fill byte
    const size_t atSos = atSof + sof.size();
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } refused[] = {
        {"no start", std::vector<uint8_t>(whole.begin() + 2, whole.end())},
        {"cut in the frame header", std::vector<uint8_t>(whole.begin(), whole.begin() + long(atSof) + 6)},
        {"cut before the scan", std::vector<uint8_t>(whole.begin(), whole.begin() + long(atSos))},
        {"a segment longer than the data", with(soi.size() + 3, 0xF0)},
        {"a segment length below 2", with(soi.size() + 3, 1)},
        {"no marker after a segment", with(soi.size() + app.size(), 0x00)},
        {"a stuffed zero as a marker", with(atSof + 1, 0x00)},
        {"a second start", with(atSof + 1, 0xD8)},
        {"the end before any scan", with(atSof + 1, 0xD9)},
        {"a scan before the frame", join({soi, sos, sof})},
        {"two frames", join({soi, sof, sof, sos})},
        {"a frame of no height", with(atSof + 6, 0)},
        {"a frame of no width", with(atSof + 8, 0)},
        {"a frame header of another length", with(atSof + 9, 2)},
        {"a scan of no component", with(atSos + 4, 0)},
        {"a scan header of another length", with(atSos + 4, 2)},
        {"a scan of more components than the frame",
         join({soi, sof, {0xFF, 0xDA, 0x00, 0x0A, 2, 1, 0x00, 2, 0x00, 0, 63, 0}})},
    };
    // Among the cases, a component count of 2 breaks the header lengths: SOF's 11 is not 8 + 3*2,
    // and SOS's 8 is not 6 + 2*2. Index 5 is the APP length's low byte, and index 8 is the fill
    // byte turned into 0x00.
    for (const auto& r : refused)
        EXPECT_FALSE(JPEG_ReadFrame(r.data.data(), r.data.size(), &frame)) << r.what;
    // A null buffer of size 0 is refused as well.
    EXPECT_FALSE(JPEG_ReadFrame(nullptr, 0, &frame));
}

TEST_F(JPEGFixture, DamagedOrMissingDataFails) {
    std::string path = MakeJPEG("c.jpg", "-quality 80");
    std::vector<uint8_t> bytes = ReadBytes(path);
    // At least 200 bytes, so the cut at 100 lands in the headers and the cut at half lands in the
    // scan data, as the cases below assume.
    ASSERT_GT(bytes.size(), 200u);
    EXPECT_NE(DIB_ReadJPEGMemory(bytes.data(), bytes.size()), nullptr);  // leaks nothing: freed below
    DIB_Free(DIB_ReadJPEGMemory(bytes.data(), bytes.size()));

    // The bad inputs are: empty; a start marker alone; cut in the scan; cut in the headers; and
    // 500 bytes with no start marker.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {0xFF, 0xD8},
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2),  // cut in the scan
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100),               // cut in the headers
        std::vector<uint8_t>(500, 0x5A),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // DIBPtr owns the result, so an unexpected non-null bitmap is still freed.
        DIBPtr dib(DIB_ReadJPEGMemory(bad[i].data(), bad[i].size()));
        EXPECT_EQ(dib, nullptr) << i;
    }
    std::string cut = m_dir.File("cut.jpg");
    // The file cut in the scan also goes through the file path of CImage::LoadJPEG.
    ASSERT_TRUE(WriteBytes(cut, bad[2]));
    CImage image(2, 2, 24);
    EXPECT_FALSE(image.LoadJPEG(cut.c_str()));
    EXPECT_FALSE(image.LoadJPEG(m_dir.File("missing.jpg").c_str()));
}

// A content file holding several stored images back to back, as texture
// records hold them.
class StoredFixture : public JPEGFixture {
protected:
    // Builds the colour test picture (seed 3) and converts it to the given depth, without
    // dithering, with a palette it works out itself and in colour (not grey).
    DIBPtr Picture(int bits) {
        DIBPtr colour(DIB_FromRGB(kW, kH, Magick_TestPicture(kW, kH, 3)));
        return DIBPtr(DIB_ConvertDepthBlock(colour.get(), bits, false, nullptr, false));
    }
    std::string WriteFile(const std::vector<uint8_t>& bytes) {
        // Each call writes a new file, content0.vxp, content1.vxp and so on, so earlier files stay
        // open-able.
        std::string path = m_dir.File("content" + std::to_string(m_files++) + ".vxp");
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    int m_files = 0;
};

// Each case writes two identical images in one version form and ends the data with a 0xEE marker
// byte. Both images are then read back, once loaded at once and once deferred.
TEST_F(StoredFixture, EveryVersionFormReadsBackNowOrLater) {
    struct Case {
        int version;
        int bits;
        bool v4;
    } cases[] = {{10, 8, false}, {14, 24, false}, {15, 16, true},  {20, 4, false},
                 {28, 32, true}, {29, 8, false},  {30, 16, false}, {31, 1, false}};
    for (const Case& c : cases) {
        DIBPtr dib = Picture(c.bits);
        ASSERT_NE(dib, nullptr);
        std::vector<uint8_t> bytes;
        SStoredImageForm form;
        form.m_version = c.version;
        // The writer stores 77 with the first image, and the first read returns it through its
        // last argument.
        form.m_ownValue = 77;
        form.m_v4Header = c.v4;
        ASSERT_TRUE(StoredImage_Write(bytes, dib.get(), form));
        ASSERT_TRUE(StoredImage_Write(bytes, dib.get(), form));  // a second image behind the first
        // Reading 0xEE right after the second image shows the reader moved exactly past both
        // records.
        bytes.push_back(0xEE);
        std::string path = WriteFile(bytes);

        for (bool loadNow : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "version " << c.version << " bits " << c.bits << " now " << loadNow);
            CVFSFile file;
            ASSERT_TRUE(file.Open(path.c_str(), CVFSFile::kModeRead));
            CImage first(0, 0, 0), second(0, 0, 0);
            uint32_t own = 0;
            ASSERT_TRUE(ReadStoredImageSet(first, file, c.version, loadNow, path.c_str(), &own));
            EXPECT_EQ(own, 77u);
            ASSERT_TRUE(ReadStoredImageSet(second, file, c.version, loadNow, path.c_str()));
            uint8_t tail = 0;
            ASSERT_TRUE(file.ReadU8(tail));  // both images were stepped over exactly
            EXPECT_EQ(tail, 0xEE);
            file.Close();
            EXPECT_EQ(first.GetWidth(), kW);
            EXPECT_EQ(first.GetBitCount(), c.bits);
            // Deferral only happens from version 15 on; older forms load at once even when loadNow
            // is false.
            const bool deferred = c.version >= 15 && !loadNow;
            EXPECT_EQ(second.IsLoaded(), !deferred);
            if (deferred) {
                EXPECT_EQ(second.GetBitmap(), nullptr);
                // The deferred load runs after file.Close(), so it works from the path given to
                // ReadStoredImageSet and not from the open file.
                ASSERT_TRUE(ReadStoredImage(second));
                EXPECT_TRUE(second.IsLoaded());
            }
            ASSERT_NE(second.GetBitmap(), nullptr);
            // The read-back bitmap has a 40-byte header even in the cases written with m_v4Header
            // set.
            EXPECT_EQ(second.GetBitmap()->m_headerSize, 40u);
            // Comparing RGB values covers every depth, palette forms included.
            EXPECT_EQ(DIB_ToRGB(second.GetBitmap()), DIB_ToRGB(dib.get()));
        }
    }
}

// The first record carries JPEG data (DIB_Create only gives the size and depth); the second
// carries plain pixels. A deferred read keeps the first compressed until ReadStoredImage decodes
// it.
TEST_F(StoredFixture, CompressedImagesCarryJPEGData) {
    std::string jpegPath = MakeJPEG("t.jpg", "-quality 90");
    std::vector<uint8_t> jpeg = ReadBytes(jpegPath);
    std::vector<uint8_t> ref;
    ASSERT_TRUE(Magick_ReadRGB(jpegPath, ref));
    DIBPtr shape(DIB_Create(kW, kH, 24));
    std::vector<uint8_t> bytes;
    SStoredImageForm form;
    form.m_version = 29;
    form.m_jpeg = &jpeg;
    ASSERT_TRUE(StoredImage_Write(bytes, shape.get(), form));
    // Clearing m_jpeg makes the second record plain.
    form.m_jpeg = nullptr;
    ASSERT_TRUE(StoredImage_Write(bytes, shape.get(), form));
    std::string path = WriteFile(bytes);

    CVFSFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CVFSFile::kModeRead));
    CImage later(0, 0, 0), now(0, 0, 0);
    ASSERT_TRUE(ReadStoredImageSet(later, file, 29, false, path.c_str()));
    EXPECT_TRUE(later.IsCompressed());
    ASSERT_TRUE(ReadStoredImageSet(now, file, 29, true, path.c_str()));
    EXPECT_FALSE(now.IsCompressed());
    // AtEnd shows the compressed record was stepped over by its full length.
    EXPECT_TRUE(file.AtEnd());
    file.Close();
    ASSERT_TRUE(ReadStoredImage(later));
    EXPECT_LE(MaxDifference(DIB_ToRGB(later.GetBitmap()), ref), 2);
}

TEST_F(StoredFixture, DamagedRecordsFailWithoutReadingPastTheirData) {
    DIBPtr dib = Picture(8);
    std::vector<uint8_t> good;
    SStoredImageForm form;
    // Version 20: the plain form with no deferral, in which each fault below must be caught.
    form.m_version = 20;
    ASSERT_TRUE(StoredImage_Write(good, dib.get(), form));
    // Offsets inside the record: 16 N, 20 header (image size field at 40).
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"N huge", 16, 0x7FFFFFF0},
        {"N too small for the header", 16, 8},
        {"image size below the rows", 40, 16},
        {"image size beyond the file", 40, 0x00FFFFFF},
        {"bits per pixel 7", 34, 7},
        {"cut short", 0, 0},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> bytes = good;
        // An offset of 0 marks the cut case: the record loses its last 10 bytes.
        if (d.at == 0) {
            bytes.resize(bytes.size() - 10);
        } else if (d.at == 34) {
            // Only the bit count is a single byte; 7 fits in it.
            bytes[d.at] = uint8_t(d.value);
        } else {
            // The other fields are 32-bit little-endian, written byte by byte.
            for (int i = 0; i < 4; ++i) bytes[d.at + size_t(i)] = uint8_t(d.value >> (8 * i));
        }
        std::string path = WriteFile(bytes);
        for (bool loadNow : {true, false}) {
            CVFSFile file;
            ASSERT_TRUE(file.Open(path.c_str(), CVFSFile::kModeRead));
            CImage image(0, 0, 0);
            bool ok = ReadStoredImageSet(image, file, 20, loadNow, path.c_str());
            // In the deferred form, a fault missed by the set read must be caught by the later
            // load.
            if (!loadNow && ok) ok = ReadStoredImage(image);
            EXPECT_FALSE(ok) << d.what << " now " << loadNow;
        }
    }
    // A compressed record whose JPEG length runs past the file.
    std::vector<uint8_t> jpeg = ReadBytes(MakeJPEG("d.jpg", "-quality 50"));
    DIBPtr shape(DIB_Create(kW, kH, 24));
    std::vector<uint8_t> bytes;
    form.m_version = 29;
    form.m_jpeg = &jpeg;
    ASSERT_TRUE(StoredImage_Write(bytes, shape.get(), form));
    // Dropping the last 5 bytes leaves the record's JPEG length pointing past the end of the file.
    bytes.resize(bytes.size() - 5);
    std::string path = WriteFile(bytes);
    CVFSFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CVFSFile::kModeRead));
    CImage image(0, 0, 0);
    EXPECT_FALSE(ReadStoredImageSet(image, file, 29, true, path.c_str()));
}

}  // namespace
