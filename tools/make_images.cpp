// Writes the game's four PNG pictures from their text sources.
//
//   make_images <source-dir> <output-root>
//
// A source is a text file:
//
//   # a comment
//   size <width> <height>
//   type rgb | palette1 | palette4
//   colour <char> <rrggbb>      one line per colour; a palette keeps this order
//   rows [<file>]
//
// "rows" is the last directive. The pixel rows follow it, one character per pixel, or are
// read from <file> in the same directory (so two pictures can share one shape). Blank lines
// and lines starting with '#' are skipped everywhere. The output is byte-identical on every
// run: no time, text or gamma chunks are written.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
  unsigned char r, g, b;
};

// Picture holds palette indices for all three types. The type decides how many colours ReadSource
// accepts, how PackRows lays out the bytes and which header EncodePng writes.
enum class PixelType { kRgb, kPalette1, kPalette4 };

// ReadSource returns one only after checking it: indices has exactly width * height entries, and
// each is a valid position in palette. PackRows indexes both without checking again.
struct Picture {
  int width = 0;
  int height = 0;
  PixelType type = PixelType::kRgb;
  std::vector<Rgb> palette;  // legend colours, in source order
  std::vector<int> indices;  // width * height palette indices, rows from the top
};

// Thrown by Fail for a bad source file and caught in main, which prints the message and exits with
// 1.
struct SourceError {
  std::string message;
};

// Builds "file:line: what", or "file: what" when line is 0, meaning the fault belongs to the file
// as a whole. As it never returns, callers can dereference an optional right after testing it.
[[noreturn]] void Fail(const std::filesystem::path& file, int line, const std::string& what) {
  std::ostringstream text;
  text << file.string();
  if (line > 0) text << ':' << line;
  text << ": " << what;
  throw SourceError{text.str()};
}

// The number is the 1-based line in the file, counted before blank lines and comments are dropped,
// so messages point at the right place.
struct Line {
  int number;
  std::string text;
};

// The lines of a file that carry content: no blank lines, no comments, no line ends.
std::vector<Line> ContentLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, 0, "cannot open");
  std::vector<Line> lines;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    // Binary mode leaves the '\r' of a CRLF file in place. It has to go before the blank test, and
    // it would otherwise count as an extra pixel in a row.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    lines.push_back({number, text});
  }
  return lines;
}

// Reads two hex digits starting at `at`, in either case, giving 0 to 255, or nothing on another
// character. The caller makes sure both characters exist. For "ff8000" at 2 it reads "80": 8 * 16
// + 0 = 128.
std::optional<int> ParseHexByte(const std::string& text, std::size_t at) {
  int value = 0;
  for (std::size_t i = at; i < at + 2; ++i) {
    const char c = text[i];
    value *= 16;
    if (c >= '0' && c <= '9') {
      value += c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value += c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value += c - 'A' + 10;
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// Accepts 1 to 9999 in plain digits: "0640" gives 640, while "0", "-5" and "10000" give nothing.
// The four-digit limit also keeps y * width + x in PackRows within an int.
std::optional<int> ParseSize(const std::string& word) {
  if (word.empty() || word.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1) return std::nullopt;
  return value;
}

// Works in three steps: directives up to "rows", then checks on the whole, then translation of
// each pixel character to its palette index. Any problem leaves through Fail, so a returned
// picture is complete.
Picture ReadSource(const std::filesystem::path& file) {
  Picture picture;
  std::map<char, int> legend;
  bool haveSize = false;
  bool haveType = false;
  std::vector<Line> lines = ContentLines(file);
  std::size_t next = 0;
  std::filesystem::path rowsFile = file;
  std::vector<Line> rows;
  bool haveRows = false;

  while (next < lines.size() && !haveRows) {
    // next already points past this line while it is handled, so at "rows" it marks the first
    // pixel row.
    const Line& line = lines[next++];
    std::istringstream words(line.text);
    std::string key;
    words >> key;
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);

    if (key == "size") {
      if (args.size() != 2) Fail(file, line.number, "expected: size <width> <height>");
      const auto width = ParseSize(args[0]);
      const auto height = ParseSize(args[1]);
      if (!width || !height) Fail(file, line.number, "bad size");
      picture.width = *width;
      picture.height = *height;
      haveSize = true;
    } else if (key == "type") {
      if (args.size() != 1) Fail(file, line.number, "expected: type rgb|palette1|palette4");
      if (args[0] == "rgb") {
        picture.type = PixelType::kRgb;
      } else if (args[0] == "palette1") {
        picture.type = PixelType::kPalette1;
      } else if (args[0] == "palette4") {
        picture.type = PixelType::kPalette4;
      } else {
        Fail(file, line.number, "unknown type '" + args[0] + "'");
      }
      haveType = true;
    } else if (key == "colour") {
      if (args.size() != 2 || args[0].size() != 1 || args[1].size() != 6) {
        Fail(file, line.number, "expected: colour <char> <rrggbb>");
      }
      const char c = args[0][0];
      // ContentLines drops lines starting with '#', so a pixel row beginning with this colour
      // would vanish.
      if (c == '#') Fail(file, line.number, "'#' starts a comment and cannot be a colour");
      if (legend.count(c)) Fail(file, line.number, std::string("colour '") + c + "' given twice");
      const auto r = ParseHexByte(args[1], 0);
      const auto g = ParseHexByte(args[1], 2);
      const auto b = ParseHexByte(args[1], 4);
      if (!r || !g || !b) Fail(file, line.number, "bad colour '" + args[1] + "'");
      // The size before the push is the index the new colour is about to get, so this must come
      // first. The first colour gets 0, the second 1.
      legend[c] = static_cast<int>(picture.palette.size());
      picture.palette.push_back({static_cast<unsigned char>(*r), static_cast<unsigned char>(*g),
                                 static_cast<unsigned char>(*b)});
    } else if (key == "rows") {
      if (args.size() > 1) Fail(file, line.number, "expected: rows [<file>]");
      if (args.size() == 1) {
        rowsFile = file.parent_path() / args[0];
        if (!std::filesystem::is_regular_file(rowsFile)) {
          Fail(file, line.number, "no rows file '" + args[0] + "'");
        }
        // The loop ends at "rows", so without this check any further lines here would be ignored
        // silently.
        if (next != lines.size()) Fail(file, lines[next].number, "text after 'rows <file>'");
        rows = ContentLines(rowsFile);
      } else {
        rows.assign(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
      }
      haveRows = true;
    } else {
      Fail(file, line.number, "unknown directive '" + key + "'");
    }
  }

  if (!haveSize) Fail(file, 0, "no 'size' line");
  if (!haveType) Fail(file, 0, "no 'type' line");
  if (!haveRows) Fail(file, 0, "no 'rows' line");
  if (picture.palette.empty()) Fail(file, 0, "no colours");
  // A 1-bit index reaches 0 to 1 and a 4-bit one 0 to 15. PackRows relies on this limit: a larger
  // index would spill into the bits of the neighbouring pixel.
  const std::size_t maxColours = picture.type == PixelType::kPalette1   ? 2
                                 : picture.type == PixelType::kPalette4 ? 16
                                                                        : 256;
  if (picture.palette.size() > maxColours) {
    Fail(file, 0, "more colours than the type allows (" + std::to_string(maxColours) + ")");
  }

  // Together with the row count below, this guarantees the width * height indices that PackRows
  // expects.
  for (const Line& row : rows) {
    if (static_cast<int>(row.text.size()) != picture.width) {
      Fail(rowsFile, row.number,
           "row has " + std::to_string(row.text.size()) + " pixels, expected " +
               std::to_string(picture.width));
    }
  }
  if (static_cast<int>(rows.size()) != picture.height) {
    Fail(rowsFile, 0,
         std::to_string(rows.size()) + " rows, expected " + std::to_string(picture.height));
  }
  for (const Line& row : rows) {
    for (char c : row.text) {
      const auto found = legend.find(c);
      if (found == legend.end())
        Fail(rowsFile, row.number, std::string("unknown colour '") + c + "'");
      picture.indices.push_back(found->second);
    }
  }
  return picture;
}

// libpng calls this with each piece of output. The pointer it gets back is the `out` vector that
// EncodePng registered with png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Needed although it does nothing: given a null flush function, libpng falls back to its default,
// which treats the I/O pointer as a FILE*.
void FlushNothing(png_structp) {}

// Packs the picture into PNG rows: RGB triples, or palette indices of 1 or 4 bits.
std::vector<std::vector<png_byte>> PackRows(const Picture& picture) {
  std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(picture.height));
  const int bits = picture.type == PixelType::kPalette1 ? 1 : 4;
  for (int y = 0; y < picture.height; ++y) {
    std::vector<png_byte>& row = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < picture.width; ++x) {
      const int index = picture.indices[static_cast<std::size_t>(y * picture.width + x)];
      if (picture.type == PixelType::kRgb) {
        const Rgb& c = picture.palette[static_cast<std::size_t>(index)];
        row.insert(row.end(), {c.r, c.g, c.b});
        continue;
      }
      const int perByte = 8 / bits;
      // Each new byte starts at zero, so the ORs below work and unused bits at the end of a row
      // stay zero. A 1-bit row 10 pixels wide takes two bytes, the last six bits unused.
      if (x % perByte == 0) row.push_back(0);
      // The leftmost pixel takes the highest bits. With 4 bits, x = 0 shifts by 4 and x = 1 by 0;
      // with 1 bit, x = 0 shifts by 7 and x = 7 by 0.
      const int shift = 8 - bits * (x % perByte + 1);
      row.back() = static_cast<png_byte>(row.back() | (index << shift));
    }
  }
  return rows;
}

// Encodes into `out`; false on a libpng failure. No object with a destructor is created
// between setjmp and the libpng calls that may jump back to it.
bool EncodePng(const Picture& picture, std::vector<unsigned char>& out) {
  std::vector<std::vector<png_byte>> rows = PackRows(picture);
  std::vector<png_bytep> rowPointers;
  // These point into rows, which must stay alive and unresized until png_write_image has run.
  for (auto& row : rows) rowPointers.push_back(row.data());
  std::vector<png_color> palette;
  for (const Rgb& c : picture.palette) palette.push_back({c.r, c.g, c.b});

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // setjmp returns 0 at first; a libpng error later jumps back here with a nonzero value. `out`
  // may then hold part of a file, which main discards.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_compression_level(png, 9);
  if (picture.type == PixelType::kRgb) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  } else {
    const int bits = picture.type == PixelType::kPalette1 ? 1 : 4;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), bits, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette must be set before png_write_info, which writes it out ahead of the pixels. Its
    // order matches the indices packed into the rows.
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_write_info(png, info);
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// source is relative to the source directory, target to the output root.
struct Output {
  const char* source;
  const char* target;
};

// The order matters only in that main pairs encoded[i] with kOutputs[i].
constexpr Output kOutputs[] = {
    {"ship_01br.txt", "img/ships/ship_01br.png"},
    {"ship_01rb.txt", "img/ships/ship_01rb.png"},
    {"stars.txt", "img/stars.png"},
    {"ammo.txt", "img/ammo.png"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_images <source-dir> <output-root>\n");
    return 2;
  }
  const std::filesystem::path sourceDir = argv[1];
  const std::filesystem::path outputRoot = argv[2];

  // Read every source first so that a bad one leaves all outputs untouched.
  std::vector<std::vector<unsigned char>> encoded;
  for (const Output& output : kOutputs) {
    try {
      const Picture picture = ReadSource(sourceDir / output.source);
      std::vector<unsigned char> bytes;
      if (!EncodePng(picture, bytes)) {
        std::fprintf(stderr, "make_images: cannot encode %s\n", output.target);
        return 1;
      }
      encoded.push_back(std::move(bytes));
    } catch (const SourceError& error) {
      std::fprintf(stderr, "make_images: %s\n", error.message.c_str());
      return 1;
    }
  }

  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const std::filesystem::path target = outputRoot / kOutputs[i].target;
    std::error_code error;
    // The error is not examined here: if the directory is missing, the stream below fails to open
    // and the check after close reports it.
    std::filesystem::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(encoded[i].data()),
              static_cast<std::streamsize>(encoded[i].size()));
    // Closing flushes what is still buffered, so a late write error, such as a full disk, shows up
    // in the test that follows.
    out.close();
    if (!out) {
      std::fprintf(stderr, "make_images: cannot write %s\n", target.string().c_str());
      return 1;
    }
  }
  return 0;
}
