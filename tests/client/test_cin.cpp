// Cinematics: the film tools through the test renderer's image and sound files, and
// playback timing and damaged films.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/cmd.h"
#include "base/compress.h"
#include "client/cl_cin.h"
#include "tests/base/small_disk.h"
#include "tests/headless/re_headless.h"
#include "tests/support/capture.h"
#include "tests/support/fs_dir.h"

namespace {

using hm_test::Reported;

// A 400 x 300 image of few colours, all on the palette's 8-step grid: stripes by frame.
std::vector<byte> Image(int frame) {
    // Holds three bytes per pixel, red first: pixel (x, y) starts at 3 * (y * CIN_WIDTH + x).
    std::vector<byte> rgb(CIN_IMAGE_SIZE);
    // The fourth colour's red, 8 * frame, stays a multiple of 8 even when the byte cast wraps, so
    // every colour stays on the palette's grid.
    const byte colours[4][3] = {{0, 0, 0}, {248, 8, 16}, {40, 200, 96}, {static_cast<byte>(8 * frame), 64, 128}};
    // Stripes are 50 pixels wide and 100 tall, and each frame shifts the colour by one. For
    // example, pixel (120, 250) in frame 1 gets colour (2 + 2 + 1) % 4 = 1, so frames that follow
    // each other never look the same.
    for (int y = 0; y < CIN_HEIGHT; y++)
        for (int x = 0; x < CIN_WIDTH; x++) memcpy(&rgb[3 * (y * CIN_WIDTH + x)], colours[(x / 50 + y / 100 + frame) % 4], 3);
    return rgb;
}

// Turns byte vectors, such as the renderer's last raw image, into strings so the tests can compare
// them with ==.
std::string Bytes(const std::vector<byte> &v) { return std::string(v.begin(), v.end()); }

// Writes the low byte first. LE32(3) is the bytes 3, 0, 0, 0, used for the film's frame count and
// for each frame's coded size.
std::string LE32(uint32_t v) {
    std::string s;
    for (int k = 0; k < 4; k++) s.push_back(static_cast<char>(v >> (8 * k)));
    return s;
}

// One coded frame of a block that shows the image of the frame.
std::string CodedFrame(int frame, int blockSize = CIN_BLOCK_SIZE) {
    std::vector<byte> block(CIN_BLOCK_SIZE, 0);
    const std::vector<byte> rgb = Image(frame);
    // Builds the block as the palette (CIN_PALETTE_SIZE bytes) followed by one palette index per
    // pixel; MapPixels reads the palette from the start of the same block.
    CIN_MakePalette(block.data(), rgb.data(), CIN_PIXELS);
    CIN_MapPixels(block.data() + CIN_PALETTE_SIZE, rgb.data(), CIN_PIXELS, block.data());
    // Sizes the buffer by the bound for blockSize input bytes, so the encoder always has room.
    std::vector<byte> coded(static_cast<size_t>(Com_RunLengthBound(blockSize)));
    // Codes only the first blockSize bytes. With CIN_BLOCK_SIZE - 1 this gives the short block in
    // the damage cases.
    const int n = Com_RunLengthEncode(coded.data(), static_cast<int>(coded.size()), block.data(), blockSize);
    // A frame on disk is its coded size in 4 bytes, then that many coded bytes.
    return LE32(static_cast<uint32_t>(n)) + std::string(coded.begin(), coded.begin() + n);
}

// A frame whose runs would decode to more than one block.
std::string OverlongFrame() {
    std::string runs;
    // Adds CIN_BLOCK_SIZE / 127 + 1 two-byte pairs, because the loop runs while i * 127 <=
    // CIN_BLOCK_SIZE.
    for (int i = 0; i * 127 <= CIN_BLOCK_SIZE; i++) runs += std::string("\xFF\x00", 2);
    return LE32(static_cast<uint32_t>(runs.size())) + runs;
}

// Every test gets a fresh FsDir. Write and Read work under it, which is also where the tests
// expect the commands to find cin/ and to leave out.dxv.
class Cinematics : public testing::Test {
protected:
    void SetUp() override {
        hm_test::StartCapture();
        RE_InstallHeadless();
        // Matches the first draw time, 5000, that the playback test uses.
        qbase.time = 5000;
    }
    void TearDown() override {
        // Closes any film a test left open, then puts back the null renderer and sound system in
        // place of the headless ones SetUp installed.
        CIN_EndCinematic();
        re = re_null;
        snd = snd_null;
        hm_test::StopCapture();
    }
    void Write(const std::string &name, const std::string &bytes) const {
        const std::filesystem::path path = std::filesystem::path(dir.path()) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string &name) const {
        std::ifstream f(std::filesystem::path(dir.path()) / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void Run(const char *command) {
        // Cmd_Startup and CIN_Imp run once for the whole test program. Later calls only add the
        // command and flush it, which runs it at once.
        static bool made = false;
        if (!made) {
            Cmd_Startup();
            CIN_Imp();
        }
        made = true;
        Cmd_Add(command);
        Cmd_Flush();
    }
    // Draws at the given game time; the frame shown is the raw image the renderer got.
    bool DrawAt(uint32_t time) {
        // Sets the game time before drawing, because the frame shown depends on qbase.time. The
        // result says whether the film is still running.
        qbase.time = time;
        return CIN_DrawCinematic(0, 0, 0, 640, 480, nullptr, 0);
    }

    hm_test::FsDir dir;
};

TEST(CinematicCodec, PaletteTakesFullestBinsThenEmptyOnesInOrder) {
    const std::vector<byte> rgb = Image(2);
    std::vector<byte> palette(CIN_PALETTE_SIZE);
    CIN_MakePalette(palette.data(), rgb.data(), CIN_PIXELS);
    // Every colour of the image has its exact entry; the rest are empty bins from bin 0 on.
    std::vector<byte> indexes(CIN_PIXELS);
    CIN_MapPixels(indexes.data(), rgb.data(), CIN_PIXELS, palette.data());
    // Works only because the image has four colours, all on the grid, so each of them must get an
    // exact palette entry.
    for (int i = 0; i < CIN_PIXELS; i++) ASSERT_EQ(memcmp(&palette[3 * indexes[i]], &rgb[3 * i], 3), 0) << i;
    // Entry 4 is the first empty bin: bin 1 (R = 8), since black (bin 0) is taken.
    EXPECT_EQ(palette[3 * 4], 8);
    EXPECT_EQ(palette[3 * 4 + 1], 0);
    EXPECT_EQ(palette[3 * 255 + 2], 0);  // the last entries are all low bins: blue 0

    // Ties in distance go to the lowest entry.
    byte two[CIN_PALETTE_SIZE] = {};
    two[3] = 10;  // entry 1 = (10, 0, 0): as far from (5, 0, 0) as entry 0 is
    const byte pixel[3] = {5, 0, 0};
    // Starts at 9, not 0, so the check fails if MapPixels never writes the index.
    byte index = 9;
    CIN_MapPixels(&index, pixel, 1, two);
    EXPECT_EQ(index, 0);
}

TEST(CinematicCodec, RunLengthRoundTripsAFrameBlock) {
    std::vector<byte> block(CIN_BLOCK_SIZE);
    // Sets every seventh byte to the low byte of its position and leaves the rest zero: runs of
    // six zeros between single values.
    for (int i = 0; i < CIN_BLOCK_SIZE; i++) block[i] = static_cast<byte>(i % 7 == 0 ? i : 0);
    std::vector<byte> coded(Com_RunLengthBound(CIN_BLOCK_SIZE)), back(CIN_BLOCK_SIZE);
    const int n = Com_RunLengthEncode(coded.data(), static_cast<int>(coded.size()), block.data(), CIN_BLOCK_SIZE);
    ASSERT_GT(n, 0);
    // Decoding must give back exactly one block's length, not just some bytes.
    EXPECT_EQ(Com_RunLengthDecode(back.data(), CIN_BLOCK_SIZE, coded.data(), n), CIN_BLOCK_SIZE);
    EXPECT_EQ(back, block);
}

TEST_F(Cinematics, EncodeThenDecodeGivesTheImagesBackAndCountsTheFramesWritten) {
    std::vector<int16_t> sound(7000);
    // The ramp goes from -20000 to 6999 * 7 - 20000 = 28993, which fits in int16_t.
    for (size_t i = 0; i < sound.size(); i++) sound[i] = static_cast<int16_t>(i * 7 - 20000);
    Write("cin/sound.wav", SND_HeadlessWAV(sound));
    for (int f = 0; f < 3; f++) {
        const std::vector<byte> rgb = Image(f);
        char name[64];
        snprintf(name, sizeof(name), "cin/intro_%.4d.tga", f);
        Write(name, RE_HeadlessTGA(CIN_WIDTH, CIN_HEIGHT, rgb.data()));
    }
    Write("cin/intro_0003.tga", RE_HeadlessTGA(2, 2, Image(0).data()));  // wrong size: the end
    Run("cin_encode");
    const std::string film = Read("out.dxv");
    ASSERT_GE(film.size(), 4u);
    EXPECT_EQ(film.substr(0, 4), LE32(3));  // the frames really written, not 361

    // The blocks carry the sound: 5,100 frames first, then 1,700, each sample twice.
    struct memory_t {
        const std::string *data;
        size_t pos;
    };
    // Starts reading past the 4-byte frame count.
    memory_t source{&film, 4};
    // Copies no more than what is left and returns the count copied, so at the end of the film it
    // returns 0.
    auto read = [](void *d, int32_t n, void *s) -> int32_t {
        auto *m = static_cast<memory_t *>(s);
        const size_t take = std::min(static_cast<size_t>(n), m->data->size() - m->pos);
        memcpy(d, m->data->data() + m->pos, take);
        m->pos += take;
        return static_cast<int32_t>(take);
    };
    std::vector<byte> rgb(CIN_IMAGE_SIZE);
    uint32_t soundFrames = 0;
    for (uint32_t expected : {5100u, 1700u, 1700u}) {
        ASSERT_TRUE(CIN_ReadFrame(read, &source, rgb.data(), &soundFrames));
        EXPECT_EQ(soundFrames, expected);
    }
    // A fourth read fails because only three frames were written.
    EXPECT_FALSE(CIN_ReadFrame(read, &source, rgb.data(), &soundFrames));

    // The stand-alone writer makes the same film from the same files.
    const std::string script = std::string(HM_SOURCE_DIR) + "/scripts/make_dxv.py";
    const std::string command = "python3 " + script + " " + dir.path() + "/py.dxv " + dir.path() +
                                "/cin/intro_0000.tga " + dir.path() + "/cin/intro_0001.tga " + dir.path() +
                                "/cin/intro_0002.tga --sound " + dir.path() + "/cin/sound.wav";
    // Needs python3 on the path; std::system returns 0 only if the script succeeded.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string written = Read("py.dxv");
    EXPECT_EQ(written.substr(0, 4), LE32(3));
    // Compares the two films by their decoded images and sound counts, frame by frame, not by
    // their raw bytes.
    memory_t mine{&film, 4}, theirs{&written, 4};
    std::vector<byte> other(CIN_IMAGE_SIZE);
    uint32_t otherSound = 0;
    for (int f = 0; f < 3; f++) {
        ASSERT_TRUE(CIN_ReadFrame(read, &mine, rgb.data(), &soundFrames)) << f;
        ASSERT_TRUE(CIN_ReadFrame(read, &theirs, other.data(), &otherSound)) << f;
        EXPECT_TRUE(rgb == other) << f;
        EXPECT_EQ(soundFrames, otherSound) << f;
    }

    Run("cin_decode");
    for (int f = 0; f < 3; f++) {
        char name[64];
        snprintf(name, sizeof(name), "dxv_%.4d.tga", f);
        EXPECT_EQ(Read(name), RE_HeadlessTGA(CIN_WIDTH, CIN_HEIGHT, Image(f).data())) << name;
    }
    // The decoder writes one TGA per frame and none past the third.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "dxv_0003.tga"));
}

TEST_F(Cinematics, EncodingWithoutSoundLeavesAnEmptyFilm) {
    Run("cin_encode");
    // Without a sound file, the film is only a zero frame count.
    EXPECT_EQ(Read("out.dxv"), LE32(0));
    EXPECT_TRUE(Reported(ER_ERROR, "cin/sound.wav"));
}

TEST_F(Cinematics, EncodingRefusesWithoutAnImageLoaderOrASoundLoader) {
    Write("cin/sound.wav", SND_HeadlessWAV(std::vector<int16_t>(100)));
    Write("cin/intro_0000.tga", RE_HeadlessTGA(CIN_WIDTH, CIN_HEIGHT, Image(0).data()));
    const renderer_t headless = re;
    // The first pass drops the renderer and keeps the sound system. The second pass keeps the
    // headless renderer and drops the sound system.
    for (bool nullRenderer : {true, false}) {
        // A fresh capture each pass means Reported sees only this pass's error.
        hm_test::StartCapture();
        re = nullRenderer ? re_null : headless;
        snd = nullRenderer ? snd : snd_null;
        Run("cin_encode");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "out.dxv")) << nullRenderer;
        EXPECT_TRUE(Reported(ER_ERROR, "cin_encode: this engine has no renderer and sound system")) << nullRenderer;
    }
}

// A film cut short by a full disk does not take the place of the one written before.
TEST_F(Cinematics, AFilmThatCannotBeWrittenWholeLeavesTheOldOne) {
    Write("out.dxv", "old film");
    Write("cin/sound.wav", SND_HeadlessWAV(std::vector<int16_t>(7000)));
    Write("cin/intro_0000.tga", RE_HeadlessTGA(CIN_WIDTH, CIN_HEIGHT, Image(0).data()));
    {
        // The disk is limited only inside this block, so the checks below read the real disk.
        SmallDisk disk(100);
        ASSERT_TRUE(disk.ok());
        Run("cin_encode");
    }
    EXPECT_TRUE(Reported(ER_ERROR, "cin_encode: couldn't write \"out.dxv\""));
    EXPECT_EQ(Read("out.dxv"), "old film");
    // The failed write must not leave a .tmp file behind.
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(Cinematics, FramesChangeOnlyAfterMoreThan30Milliseconds) {
    // Frames change once more than 30 ms have passed since the last change: 5000 to 5031, 5031 to
    // 5062, and at 5093 there is no frame left.
    Write("film.dxv", LE32(3) + CodedFrame(0) + CodedFrame(1) + CodedFrame(2));
    ASSERT_TRUE(CIN_BeginCinematic("film.dxv"));
    const std::string first = Bytes(Image(0)), second = Bytes(Image(1)), third = Bytes(Image(2));
    struct step_t {
        uint32_t time;
        bool running;
        const std::string *shown;
    };
    const step_t steps[] = {
        {5000, true, &first},    // the first draw always shows frame 0
        {5030, true, &first},    // 30 ms later: still the old image
        {5031, true, &second},   // 31 ms: the next frame
        {5040, true, &second},
        {5062, true, &third},
        {5093, false, nullptr},  // no frame left: the film ends without drawing
        {5094, false, nullptr},  // and stays ended, old image or not
    };
    for (const step_t &s : steps) {
        // Clearing lastRaw lets each step tell whether this draw sent an image.
        re_headless.lastRaw.clear();
        EXPECT_EQ(DrawAt(s.time), s.running) << s.time;
        if (s.shown) EXPECT_TRUE(Bytes(re_headless.lastRaw) == *s.shown) << s.time;
        else EXPECT_TRUE(re_headless.lastRaw.empty()) << s.time;
    }
    EXPECT_EQ(re_headless.lastRawWidth, CIN_WIDTH);
    // Once the film has ended, a later draw still reports it as stopped.
    EXPECT_FALSE(DrawAt(6000));  // closed
}

TEST_F(Cinematics, EmptyMissingAndDamagedFilmsEndCleanly) {
    Write("empty.dxv", LE32(0));
    ASSERT_TRUE(CIN_BeginCinematic("empty.dxv"));
    // A film of zero frames opens, but its first draw reports it as stopped and sends no image.
    EXPECT_FALSE(DrawAt(5000));
    EXPECT_EQ(re_headless.total.raws, 0);

    EXPECT_FALSE(CIN_BeginCinematic("missing.dxv"));
    EXPECT_TRUE(Reported(ER_ERROR, "CIN_DecodeBegin: Could not open file \"missing.dxv\""));
    Write("headless.dxv", "ab");
    EXPECT_FALSE(CIN_BeginCinematic("headless.dxv"));

    struct damage_t {
        const char *what;
        std::string frame;
    };
    // Each case follows a good frame 0, and the header says 2 frames, so only frame 1 is damaged.
    const damage_t damages[] = {
        {"short block", CodedFrame(0, CIN_BLOCK_SIZE - 1)},
        {"size past the largest frame", LE32(1u << 30) + std::string(16, 'x')},
        {"size past the file", LE32(100) + std::string(10, 'x')},
        {"zero size", LE32(0)},
        {"runs past the block", OverlongFrame()},
    };
    for (const damage_t &d : damages) {
        // Clearing the old errors means Reported matches only this case's warning.
        hm_test::captured.errors.clear();
        Write("bad.dxv", LE32(2) + CodedFrame(0) + d.frame);
        ASSERT_TRUE(CIN_BeginCinematic("bad.dxv")) << d.what;
        // The draw at 5000 shows frame 0. The draw at 5100, more than 30 ms later, reaches the
        // damaged frame 1 and ends the film.
        EXPECT_TRUE(DrawAt(5000)) << d.what;
        EXPECT_FALSE(DrawAt(5100)) << d.what;
        EXPECT_TRUE(Reported(ER_WARNING, "frame 1 of \"bad.dxv\" is damaged")) << d.what << hm_test::AllErrors();
    }
}

}  // namespace
