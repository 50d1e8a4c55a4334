#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "display/headless.h"
#include "display/png.h"

namespace fs = std::filesystem;

namespace {

class PngFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quorvel-png-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }
    fs::path dir_;
};

}  // namespace

TEST_F(PngFiles, WrittenPixelsReadBackEqual) {
    // A stride wider than the image: only the image's columns are written.
    const int w = 5, h = 3, stride = 7;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stride) * h, 0x00ABCDEFu);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<std::size_t>(y * stride + x)] = static_cast<std::uint32_t>((x * 50) << 16 | (y * 90) << 8 | (x + y) * 20);
    pixels[0] = 0x00000000u;
    pixels[1] = 0x00FFFFFFu;
    display::PixelBuffer buffer{pixels.data(), w, h, stride};

    std::string error;
    ASSERT_TRUE(display::write_png(path("a.png"), buffer, error)) << error;
    EXPECT_EQ(entries(), std::vector<std::string>{"a.png"});
    display::Image back;
    ASSERT_TRUE(display::read_png(path("a.png"), back, error)) << error;
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(back.at(x, y), buffer.row(y)[x]) << x << "," << y;
}

TEST_F(PngFiles, HeadlessScreenshotWritesTheSurface) {
    display::HeadlessBackend b;
    display::SurfaceDesc d;
    d.frame = {0, 0, 4, 2};
    auto id = b.create_surface(d);
    b.pixels(id).row(1)[3] = 0x00123456u;
    ASSERT_TRUE(b.screenshot(id, path("s.png")));
    display::Image back;
    std::string error;
    ASSERT_TRUE(display::read_png(path("s.png"), back, error)) << error;
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.at(3, 1), 0x00123456u);
    EXPECT_EQ(back.at(0, 0), display::HeadlessBackend::kBlankPixel);
    EXPECT_FALSE(b.screenshot(id + 1, path("none.png")));
    EXPECT_EQ(entries(), std::vector<std::string>{"s.png"});
}

TEST_F(PngFiles, FailuresSayWhyAndLeaveNoFile) {
    std::uint32_t one = 0;
    struct Case {
        const char* name;
        display::PixelBuffer buffer;
        std::string file;
    };
    const Case cases[] = {
        {"empty image", {nullptr, 0, 0, 0}, path("empty.png")},
        {"zero height", {&one, 1, 0, 1}, path("flat.png")},
        {"stride too short", {&one, 2, 1, 1}, path("short.png")},
        {"missing folder", {&one, 1, 1, 1}, path("no/such/folder/x.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(display::write_png(c.file, c.buffer, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(PngFiles, TargetThatCannotBeReplacedLeavesNoPartialFile) {
    // The target name is a folder: the image cannot take its place, and nothing else is left.
    fs::create_directories(path("taken.png"));
    std::uint32_t px = 0x00FF0000u;
    std::string error;
    EXPECT_FALSE(display::write_png(path("taken.png"), {&px, 1, 1, 1}, error));
    EXPECT_NE(error.find("taken.png"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(path("taken.png")));
    EXPECT_EQ(entries(), std::vector<std::string>{"taken.png"});
}

TEST_F(PngFiles, ReadingSomethingElseFailsWithAReason) {
    std::ofstream(path("text.png")) << "not an image";
    display::Image image;
    std::string error;
    EXPECT_FALSE(display::read_png(path("text.png"), image, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(display::read_png(path("absent.png"), image, error));
    EXPECT_FALSE(error.empty());
}
