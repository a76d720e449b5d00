// Checks the committed pictures in img/ pixel by pixel, and that the generator reproduces them
// from img/src.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Decodes the PNG pictures under img/ into plain RGB grids and holds them against glyph tables,
// frame tables, rules for the ships' shape and colours, and the output of make_images. Load reads
// a file into memory and Decode fills a Picture from it; a failed load or an unhandled format
// shows up as a wrong pixel count. Each test that looks up pixels therefore asserts that count
// first, because Picture::At does not check its coordinates. The MakeImagesTest cases run the
// generator as a separate process in a scratch directory and compare its files, exit status and
// error text.
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Exact match only: a pixel of 1, 0, 0 already counts as part of a drawing.
bool IsBlack(Rgb c) {
  return c == kBlack;
}
// The margin of 40 over both other channels accepts shades of blue but not mixtures: 0, 0, 255
// passes, while white and aqua fail because another channel is just as strong.
bool BlueDominant(Rgb c) {
  return c.b > c.r + 40 && c.b > c.g + 40;
}
bool RedDominant(Rgb c) {
  return c.r > c.g + 40 && c.r > c.b + 40;
}
bool GreenDominant(Rgb c) {
  return c.g > c.r + 40 && c.g > c.b + 40;
}

struct Picture {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  // Starts at -1 because 0 is a real PNG colour type, greyscale, so a picture that was never
  // decoded cannot pass for one.
  int colorType = -1;
  bool hasTrns = false;
  std::vector<Rgb> pixels;  // rows from the top; filled for RGB 8-bit and palette pictures

  // Rows lie one after another: in the 128 wide star picture, (8, 1) is element 136. An x beyond
  // the width lands in the next row instead of failing.
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A file that cannot be opened gives an empty vector rather than an error, so callers test for
// emptiness or compare with bytes known to be there.
std::vector<unsigned char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Read position for libpng's callback. It borrows the bytes, which must outlive the decoding.
struct MemoryReader {
  const std::vector<unsigned char>* bytes;
  std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // The offset never passes the size, so this subtraction cannot wrap around. png_error does not
  // return: it jumps back to the setjmp in Decode, and the copy below is not reached.
  if (reader->bytes->size() - reader->offset < length) png_error(png, "truncated");
  std::copy_n(reader->bytes->begin() + static_cast<std::ptrdiff_t>(reader->offset), length, data);
  reader->offset += length;
}

// Decodes with libpng's own read calls so that the stored format can be inspected. Every
// object with a destructor exists before setjmp, as a longjmp may come back to it.
bool Decode(const std::vector<unsigned char>& bytes, Picture& picture) {
  MemoryReader reader{&bytes, 0};
  std::vector<png_byte> row;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // The first call returns 0 and decoding goes on; a later libpng error, including the png_error
  // calls in this file, comes back here with a nonzero value. It must stand before the first read.
  // On this path the picture may already be partly filled.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  picture.bitDepth = png_get_bit_depth(png, info);
  picture.colorType = png_get_color_type(png, info);
  // A tRNS chunk has to come before the image data, so png_read_info has already seen it.
  picture.hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool palette = picture.colorType == PNG_COLOR_TYPE_PALETTE;
  const bool rgb8 = picture.colorType == PNG_COLOR_TYPE_RGB && picture.bitDepth == 8;
  // The loop below reads each row once, which suits only pictures without interlacing. Other
  // formats keep their header values but get no pixels, and the tests' pixel counts then fail.
  if ((palette || rgb8) && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
    png_colorp colours = nullptr;
    int colourCount = 0;
    if (palette) {
      png_get_PLTE(png, info, &colours, &colourCount);
      png_set_packing(png);  // one byte per palette index
    }
    // Must follow png_set_packing, as it recomputes the row size for the unpacked form: a row of
    // 128 one-bit pixels grows from 16 bytes to 128.
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    for (int y = 0; y < picture.height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (int x = 0; x < picture.width; ++x) {
        if (rgb8) {
          const png_byte* p = &row[static_cast<std::size_t>(x) * 3];
          picture.pixels.push_back({p[0], p[1], p[2]});
        } else {
          const int index = row[static_cast<std::size_t>(x)];
          // A palette may hold fewer entries than the bit depth can address: with 4 bits an index
          // reaches 15 even if only five colours are stored. Such an index ends the decoding as an
          // error instead of reading past the palette.
          if (index >= colourCount) png_error(png, "index outside the palette");
          picture.pixels.push_back({colours[index].red, colours[index].green, colours[index].blue});
        }
      }
    }
  }
  // Also reached when the pixels were skipped, so true means that the header was readable, not
  // that pixels is filled.
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

const fs::path kSourceDir = ORVANDEL_SOURCE_DIR;

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failure the
// caller still gets a Picture, possibly empty, and has to check its pixel count.
Picture Load(const std::string& relative) {
  Picture picture;
  const std::vector<unsigned char> bytes = ReadBytes(kSourceDir / relative);
  EXPECT_FALSE(bytes.empty()) << relative << " is missing";
  EXPECT_TRUE(Decode(bytes, picture)) << relative << " is not a valid PNG";
  return picture;
}

// The pictures that make_images must reproduce byte for byte, with the same relative paths below
// its output directory.
const char* const kPictureFiles[] = {"img/ships/ship_01br.png", "img/ships/ship_01rb.png",
                                     "img/stars.png", "img/ammo.png"};

TEST(ImageAssets, FilesHaveTheirSizeAndFormat) {
  struct Case {
    const char* file;
    int width, height, colorType, bitDepth;
  };
  const Case cases[] = {
      {"img/ships/ship_01br.png", 48, 48, PNG_COLOR_TYPE_RGB, 8},
      {"img/ships/ship_01rb.png", 48, 48, PNG_COLOR_TYPE_RGB, 8},
      {"img/stars.png", 128, 8, PNG_COLOR_TYPE_PALETTE, 1},
      {"img/ammo.png", 64, 16, PNG_COLOR_TYPE_PALETTE, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Picture picture = Load(c.file);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.colorType, c.colorType);
    EXPECT_EQ(picture.bitDepth, c.bitDepth);
    EXPECT_FALSE(picture.hasTrns);
    // Also proves that Decode took its pixel branch, since a skipped format would leave this at 0.
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(c.width * c.height));
  }
}

// The star glyphs, 16 cells of 8 x 8: X white, . black.
const char* const kStarCells[16][8] = {
    {"........", "........", "...X....", "..XXX...", "...X....", "........", "........",
     "........"},
    {"........", "........", "..X.X...", "...X....", "..X.X...", "........", "........",
     "........"},
    {"........", "........", "....X...", "..XXX...", "...XXX..", "...X....", "........",
     "........"},
    {"........", "........", "...X....", "...XXX..", "..XXX...", "....X...", "........",
     "........"},
    {"........", "...X....", "...X....", ".XXXXX..", "...X....", "...X....", "........",
     "........"},
    {"...X....", "...X....", "..XXX...", "XXXXXXX.", "..XXX...", "...X....", "...X....",
     "........"},
    {"........", "..X.X...", ".X.X.X..", "..XXX...", ".X.X.X..", "..X.X...", "........",
     "........"},
    {"........", ".X..XX..", ".X.X....", "..XXX...", "...X.X..", ".XX..X..", "........",
     "........"},
    {"........", ".XX..X..", "...X.X..", "..XXX...", ".X.X....", ".X..XX..", "........",
     "........"},
    {"........", ".XX.XX..", ".X.X.X..", "..XXX...", ".X.X.X..", ".XX.XX..", "........",
     "........"},
    {"........", "...X....", ".X.X.X..", "..X.X...", "...X....", ".XX.XX..", "........",
     "........"},
    {"........", ".X..X...", ".X.X....", "..X.XX..", ".X.X....", ".X..X...", "........",
     "........"},
    {"........", ".XX.XX..", "...X....", "..X.X...", ".X.X.X..", "...X....", "........",
     "........"},
    {"........", "..X..X..", "...X.X..", ".XX.X...", "...X.X..", "..X..X..", "........",
     "........"},
    {"........", "..X.X...", "...X....", ".XX.XX..", "...X....", "..X.X...", "........",
     "........"},
    {"........", "...X....", ".X.X.X..", "..X.X...", ".X.X.X..", "...X....", "........",
     "........"},
};

TEST(ImageAssets, StarCellsMatchTheGlyphTable) {
  const Picture stars = Load("img/stars.png");
  ASSERT_EQ(stars.pixels.size(), 128u * 8u);
  for (int cell = 0; cell < 16; ++cell) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const Rgb expected = kStarCells[cell][y][x] == 'X' ? kWhite : kBlack;
        // The cells sit side by side: row 3 of cell 5 starts with X, so pixel (40, 3) must be
        // white.
        EXPECT_EQ(stars.At(cell * 8 + x, y), expected)
            << "cell " << cell << " x " << x << " y " << y;
      }
    }
  }
}

// Rows 4 to 11 of the projectile frames 0 (laser shot), 1 (rocket) and 2 (bomb); every
// other row is black. B blue, R red, A aqua, Y yellow, . black.
const char* const kAmmoRows[3][8] = {
    {"................", "................", "................", "..BBBBBBBBBBBB..",
     "..BBBBBBBBBBBB..", "................", "................", "................"},
    {"..BBB...........", "..BBRR..........", "...RRRRRAAYY....", "...RBBRRRAAYY...",
     "...RBBRRRAAYY...", "...RRRRRAAYY....", "..BBRR..........", "..BBB..........."},
    {".RRRRRR.........", ".RRRRYYYY.......", ".RRYYYYYRRYY....", "...YYYYYYRRYY...",
     "...YYYYYYRRYY...", ".RRYYYYYRRYY....", ".RRRRYYYY.......", ".RRRRRR........."},
};

// The dot and any letter not listed come out black.
Rgb AmmoColour(char c) {
  switch (c) {
    case 'B':
      return {0, 0, 255};
    case 'R':
      return {255, 0, 0};
    case 'A':
      return {0, 255, 255};
    case 'Y':
      return {255, 255, 0};
    default:
      return kBlack;
  }
}

TEST(ImageAssets, ProjectileFramesMatchTheFrameTable) {
  const Picture ammo = Load("img/ammo.png");
  ASSERT_EQ(ammo.pixels.size(), 64u * 16u);
  for (int frame = 0; frame < 3; ++frame) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool inTable = y >= 4 && y <= 11;
        // The table is only indexed inside rows 4 to 11, so y - 4 stays within 0 to 7. For the
        // rocket, frame 1, the pixel x 8, y 6 is the A in the third table row, so (24, 6) must be
        // aqua.
        const Rgb expected = inTable ? AmmoColour(kAmmoRows[frame][y - 4][x]) : kBlack;
        EXPECT_EQ(ammo.At(frame * 16 + x, y), expected)
            << "frame " << frame << " x " << x << " y " << y;
      }
    }
  }
}

// This frame has no table; its pixels, columns 48 to 63, are sorted by colour and only the
// proportions are checked.
TEST(ImageAssets, FourthProjectileFrameIsAWhiteDiscWithRedAndBlueMarks) {
  const Picture ammo = Load("img/ammo.png");
  ASSERT_EQ(ammo.pixels.size(), 64u * 16u);
  int white = 0, red = 0, blue = 0, other = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 48; x < 64; ++x) {
      const Rgb c = ammo.At(x, y);
      // White must match exactly, so an off-white pixel counts as other and weighs against the
      // disc.
      if (c == kWhite) {
        ++white;
      } else if (RedDominant(c)) {
        ++red;
      } else if (BlueDominant(c)) {
        ++blue;
      } else if (!IsBlack(c)) {
        ++other;
      }
    }
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(blue, 0);
  // White has to outnumber all other non-black pixels together, not just each colour by itself.
  EXPECT_GT(white, red + blue + other) << "white should dominate the disc";
  for (int x : {48, 63}) {
    for (int y : {0, 15}) EXPECT_EQ(ammo.At(x, y), kBlack) << "frame corner " << x << "," << y;
  }
}

// Starts inside out, with left and top one past the last index of a 48 pixel ship, so the first
// pixel found sets all four sides. An all-black picture keeps left 48 and right -1, which the span
// checks reject.
struct Bounds {
  int left = 48, right = -1, top = 48, bottom = -1;
};

Bounds NonBlackBounds(const Picture& ship) {
  Bounds bounds;
  for (int y = 0; y < ship.height; ++y) {
    for (int x = 0; x < ship.width; ++x) {
      if (IsBlack(ship.At(x, y))) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.right = std::max(bounds.right, x);
      bounds.top = std::min(bounds.top, y);
      bounds.bottom = std::max(bounds.bottom, y);
    }
  }
  return bounds;
}

TEST(ImageAssets, ShipsAreCentredOutlinedAndPointRight) {
  for (const char* file : {"img/ships/ship_01br.png", "img/ships/ship_01rb.png"}) {
    SCOPED_TRACE(file);
    const Picture ship = Load(file);
    ASSERT_EQ(ship.pixels.size(), 48u * 48u);
    for (int x : {0, 1, 46, 47}) {
      for (int y : {0, 1, 46, 47}) EXPECT_EQ(ship.At(x, y), kBlack) << "corner " << x << "," << y;
    }

    const Bounds bounds = NonBlackBounds(ship);
    // Together the four limits make the ship span at least columns and rows 6 to 41, that is 36 of
    // 48 pixels each way.
    EXPECT_LE(bounds.left, 6);
    EXPECT_GE(bounds.right, 41);
    EXPECT_LE(bounds.top, 6);
    EXPECT_GE(bounds.bottom, 41);
    // Compares the empty rows above and below. Top 5 and bottom 41 leave 5 and 6, which passes;
    // top 4 and bottom 41 leave 4 and 6, which fails.
    EXPECT_LE(std::abs(bounds.top - (47 - bounds.bottom)), 1) << "not centred vertically";

    // The nose: the rightmost column's pixels lie on the centre line.
    for (int y = 0; y < 48; ++y) {
      if (!IsBlack(ship.At(bounds.right, y))) {
        // 23.5 is the middle between rows 23 and 24; the tolerance allows rows 20 to 27.
        EXPECT_NEAR(y, 23.5, 4) << "nose pixel at y " << y;
      }
    }

    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        const Rgb c = ship.At(x, y);
        if (IsBlack(c)) continue;
        // The shape is whatever is not exactly black, so a nearly black pixel would count as ship
        // while looking like background. A sum of 119 fails, 120 passes.
        EXPECT_GE(c.r + c.g + c.b, 120) << "near-black pixel at " << x << "," << y;
        // The tests for the picture's border come first, and short-circuiting then keeps the
        // neighbour lookups inside the picture. Only the four direct neighbours count; a black
        // pixel touching diagonally does not make an edge.
        const bool onEdge = x == 0 || y == 0 || x == 47 || y == 47 || IsBlack(ship.At(x - 1, y)) ||
                            IsBlack(ship.At(x + 1, y)) || IsBlack(ship.At(x, y - 1)) ||
                            IsBlack(ship.At(x, y + 1));
        if (onEdge) {
          EXPECT_TRUE(GreenDominant(c)) << "outline pixel not green at " << x << "," << y;
        }
      }
    }
  }
}

// Ship 1 has a blue body and red wings, ship 2 the same shape with the colours swapped:
// wherever the two differ, one is blue and the other red, blue on ship 1's axis (its body)
// and red far from the axis (its wings).
TEST(ImageAssets, ShipsShareTheirShapeWithBodyAndWingColoursSwapped) {
  const Picture br = Load("img/ships/ship_01br.png");
  const Picture rb = Load("img/ships/ship_01rb.png");
  ASSERT_EQ(br.pixels.size(), 48u * 48u);
  ASSERT_EQ(rb.pixels.size(), 48u * 48u);
  int bodyPixels = 0, wingPixels = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      const Rgb a = br.At(x, y);
      const Rgb b = rb.At(x, y);
      // Stops at the first mismatch, since the colour rules below only make sense for matching
      // shapes.
      ASSERT_EQ(IsBlack(a), IsBlack(b)) << "shapes differ at " << x << "," << y;
      // Pixels that are the same in both ships, whether background or shared colours, are exempt
      // from the swap rule.
      if (a == b) continue;
      const bool blueRed = BlueDominant(a) && RedDominant(b);
      const bool redBlue = RedDominant(a) && BlueDominant(b);
      EXPECT_TRUE(blueRed || redBlue) << "colours not swapped at " << x << "," << y;
      // The two middle rows of 48 stand for the body; the outer twelve rows on each side, 0 to 11
      // and 36 to 47, stand for the wings. Differing pixels in between may be swapped either way.
      if (y == 23 || y == 24) {
        EXPECT_TRUE(blueRed) << "ship 1's body is not blue at " << x << "," << y;
        ++bodyPixels;
      }
      if (y < 12 || y > 35) {
        EXPECT_TRUE(redBlue) << "ship 1's wing is not red at " << x << "," << y;
        ++wingPixels;
      }
    }
  }
  // Without these minimums two identical pictures would pass, as every pixel would be skipped
  // above.
  EXPECT_GE(bodyPixels, 30);
  EXPECT_GE(wingPixels, 60);
}

// Runs make_images; returns its exit status. Its standard error goes to `errors`.
int RunMakeImages(const fs::path& sources, const fs::path& output, const fs::path& errors) {
  // The quotes keep paths with spaces in one piece for the shell.
  const std::string command = std::string("\"") + ORVANDEL_MAKE_IMAGES + "\" \"" +
                              sources.string() + "\" \"" + output.string() + "\" 2>\"" +
                              errors.string() + "\"";
  // On POSIX systems this is a wait status, not the plain exit code: an exit with 1 arrives as
  // 256. Callers should only compare it with 0.
  return std::system(command.c_str());
}

class MakeImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory;
    // the removal below clears what an earlier process with the same id may have left.
    scratch_ = fs::path("/tmp") / ("orvandel_make_images_" + std::to_string(::getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(scratch_); }

  fs::path scratch_;
};

TEST_F(MakeImagesTest, ReproducesTheCommittedPictures) {
  // Not created here: make_images has to make its own output directory.
  const fs::path output = scratch_ / "out";
  ASSERT_EQ(RunMakeImages(kSourceDir / "img/src", output, scratch_ / "errors.txt"), 0);
  for (const char* file : kPictureFiles) {
    SCOPED_TRACE(file);
    const std::vector<unsigned char> committed = ReadBytes(kSourceDir / file);
    ASSERT_FALSE(committed.empty());
    // Compares the encoded files, so the same pixels compressed differently also fail. A picture
    // that was not generated reads as empty and differs too. The plain == keeps a failure from
    // printing all the bytes.
    EXPECT_TRUE(ReadBytes(output / file) == committed) << "generated bytes differ";
  }
}

TEST_F(MakeImagesTest, RejectsMalformedSources) {
  // Shared start of most cases: 3 by 2 pixels and two colours, which is all that palette1 takes,
  // so one more colour line is already too many.
  const std::string head = "size 3 2\ntype palette1\ncolour . 000000\ncolour X ffffff\n";
  struct Case {
    const char* what;
    std::string starsSource;
    bool valid;
  };
  // The first case shows that the shared start is accepted, so a rejection of the cases built on
  // it comes from what they add or leave out.
  const Case cases[] = {
      {"a well-formed source", head + "rows\n.X.\nX.X\n", true},
      {"a short row", head + "rows\n.X.\nX.\n", false},
      {"a long row", head + "rows\n.X.\nX.XX\n", false},
      {"a missing row", head + "rows\n.X.\n", false},
      {"an extra row", head + "rows\n.X.\nX.X\n...\n", false},
      {"an undeclared colour", head + "rows\n.X.\nXZX\n", false},
      {"too many colours for the type", head + "colour R ff0000\nrows\n.X.\nXRX\n", false},
      {"a colour given twice", head + "colour X 00ff00\nrows\n.X.\nX.X\n", false},
      {"a bad colour value", "size 3 2\ntype palette1\ncolour . 00000g\nrows\n...\n...\n", false},
      {"no type", "size 3 2\ncolour . 000000\nrows\n...\n...\n", false},
      {"an unknown type", "size 3 2\ntype rgba\ncolour . 000000\nrows\n...\n...\n", false},
      {"a zero size", "size 0 2\ntype palette1\ncolour . 000000\nrows\n", false},
      {"an unknown directive", head + "alpha on\nrows\n.X.\nX.X\n", false},
      {"no rows", head, false},
      {"a missing rows file", head + "rows nowhere.txt\n", false},
  };
  const fs::path sources = scratch_ / "src";
  // The other sources stay as committed; each case replaces only stars.txt.
  fs::copy(kSourceDir / "img/src", sources);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // make_images reads it.
    std::ofstream(sources / "stars.txt", std::ios::trunc) << c.starsSource;
    const fs::path output = scratch_ / "out";
    // Removes the previous case's pictures; otherwise the stars.png of the valid case would look
    // like output from a bad source.
    fs::remove_all(output);
    const fs::path errors = scratch_ / "errors.txt";
    const int status = RunMakeImages(sources, output, errors);
    if (c.valid) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(fs::exists(output / "img/stars.png"));
      continue;
    }
    EXPECT_NE(status, 0);
    EXPECT_FALSE(fs::exists(output / "img/stars.png")) << "wrote a picture from a bad source";
    const std::vector<unsigned char> message = ReadBytes(errors);
    EXPECT_NE(std::string(message.begin(), message.end()).find("stars.txt"), std::string::npos)
        << "the message should name the bad file";
  }
}

}  // namespace
