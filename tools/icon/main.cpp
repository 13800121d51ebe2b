// icon: draws the game's icon into FOLDER, for the desktop and for the Windows program.
//
//   icon FOLDER
//
// It writes exile.svg, exile-SIZE.png for the desktop's sizes and exile.ico for exile.exe.
#include "image_files.h"
#include "scene.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The sizes of the hicolor theme's folders, and those a Windows icon holds.
constexpr int png_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int ico_sizes[] = {16, 24, 32, 48, 64, 256};

// Each pixel is the mean of 8 by 8 samples, so that edges are smooth at every size.
constexpr int samples = 8;

// Samples the scene directly at the wanted size instead of scaling a larger picture. shapes[0] is
// both background and outline: a sample outside it counts as transparent, whatever other shapes
// lie there.
icon::Picture render(int size) {
  const std::vector<icon::Shape>& shapes = icon::scene();
  icon::Picture picture{size, icon::Bytes(static_cast<std::size_t>(size) * size * 4)};
  // Scene units per pixel; the scene's coordinates are the same for every size.
  double unit = icon::side / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      unsigned r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          // Samples sit at the centres of their sub-squares, from 0.0625 to 0.9375 of a pixel.
          icon::Point p{(x + (sx + 0.5) / samples) * unit, (y + (sy + 0.5) / samples) * unit};
          if (!icon::inside(shapes[0], p)) continue;
          // Later shapes lie over earlier ones, so the first hit from the end is the visible one.
          // The search can stop at 0 untested, since the sample is known to be inside shapes[0].
          std::size_t top = shapes.size() - 1;
          while (top > 0 && !icon::inside(shapes[top], p)) --top;
          r += shapes[top].colour.r;
          g += shapes[top].colour.g;
          b += shapes[top].colour.b;
          ++covered;
        }
      }
      std::uint8_t* out = &picture.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      if (covered == 0) continue;  // outside the outline: transparent
      // The mean is over the covered samples alone, because the alpha is straight: counting the
      // transparent ones as black would darken the edges. Adding half the divisor rounds to
      // nearest.
      out[0] = static_cast<std::uint8_t>((r + covered / 2) / covered);
      out[1] = static_cast<std::uint8_t>((g + covered / 2) / covered);
      out[2] = static_cast<std::uint8_t>((b + covered / 2) / covered);
      constexpr unsigned all = samples * samples;
      // With 32 of 64 samples covered this is (8160 + 32) / 64 = 128; with all 64 it is 255.
      out[3] = static_cast<std::uint8_t>((covered * 255 + all / 2) / all);
    }
  }
  return picture;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string colour(icon::Colour c) {
  // Room for exactly "#", six hex digits and the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// The meaning of points depends on the kind: two opposite corners for rectangles, the centre alone
// for a circle, all corners for a polygon. SVG wants a width and height, so corners 8,8 and
// 248,248 become a size of 240 by 240.
std::string svg_element(const icon::Shape& s) {
  const std::vector<icon::Point>& v = s.points;
  std::string fill = " fill=\"" + colour(s.colour) + "\"";
  switch (s.kind) {
    case icon::Kind::rect:
    case icon::Kind::rounded_rect: {
      std::string corners = s.kind == icon::Kind::rounded_rect ? " rx=\"" + number(s.radius) + "\"" : "";
      return "<rect x=\"" + number(v[0].x) + "\" y=\"" + number(v[0].y) + "\" width=\"" +
             number(v[1].x - v[0].x) + "\" height=\"" + number(v[1].y - v[0].y) + "\"" + corners +
             fill + "/>";
    }
    case icon::Kind::circle:
      return "<circle cx=\"" + number(v[0].x) + "\" cy=\"" + number(v[0].y) + "\" r=\"" +
             number(s.radius) + "\"" + fill + "/>";
    case icon::Kind::polygon: {
      std::string points;
      for (const icon::Point& p : v) {
        if (!points.empty()) points += ' ';
        points += number(p.x) + "," + number(p.y);
      }
      return "<polygon points=\"" + points + "\"" + fill + "/>";
    }
  }
  return "";
}

// shapes[0] appears twice, as the clip path and as the painted background. The others follow in
// list order inside the clipped group, so the later ones cover the earlier, giving the same
// stacking and outline as render.
std::string svg() {
  const std::vector<icon::Shape>& shapes = icon::scene();
  std::string side = number(icon::side);
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side
      << "\" viewBox=\"0 0 " << side << " " << side << "\">\n"
      << "<title>exile</title>\n"
      << "<clipPath id=\"outline\">" << svg_element(shapes[0]) << "</clipPath>\n"
      << svg_element(shapes[0]) << "\n<g clip-path=\"url(#outline)\">\n";
  for (std::size_t i = 1; i < shapes.size(); ++i) out << svg_element(shapes[i]) << "\n";
  out << "</g>\n</svg>\n";
  return out.str();
}

// Binary mode keeps Windows from turning newline bytes inside the pictures into two. The folder
// must already exist, as opening a file does not create it; the exception ends up in main.
void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
  std::cout << path << ": " << bytes.size() << " bytes\n";
}

void write(const std::string& path, const icon::Bytes& bytes) {
  write(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

// Returns 2 for wrong usage, 1 when an exception stops the work and 0 otherwise. Files written
// before a failure stay in the folder.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: icon FOLDER\n";
    return 2;
  }
  std::string folder = argv[1];
  try {
    write(folder + "/exile.svg", svg());
    for (int size : png_sizes) write(folder + "/exile-" + std::to_string(size) + ".png", icon::png(render(size)));
    std::vector<icon::Picture> pictures;
    // The order of ico_sizes becomes the order of the entries in the icon.
    for (int size : ico_sizes) pictures.push_back(render(size));
    write(folder + "/exile.ico", icon::ico(pictures));
  } catch (const std::exception& e) {
    std::cerr << "icon: " << e.what() << "\n";
    return 1;
  }
}
