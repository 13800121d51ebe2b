// The icon: the city gate of the title picture, its flagged towers, the night sky, the road beyond.
#include "scene.h"

#include <cmath>

namespace icon {

namespace {

constexpr Colour sky{0x1a, 0x21, 0x40};
constexpr Colour starlight{0xe8, 0xe4, 0xc8};
constexpr Colour moon{0xf4, 0xe8, 0xb8};
constexpr Colour crater{0xe0, 0xd2, 0x9c};
constexpr Colour wall{0x4a, 0x50, 0x68};
constexpr Colour tower{0x5d, 0x64, 0x80};
constexpr Colour gatehouse{0x6b, 0x73, 0x92};
constexpr Colour arch_stone{0x3c, 0x41, 0x57};
constexpr Colour lamplight{0xf2, 0xb5, 0x4a};
constexpr Colour pole{0xc9, 0xc9, 0xd6};
constexpr Colour flag{0xd8, 0x45, 0x3a};

Shape rect(Colour c, double x0, double y0, double x1, double y1) {
  return {Kind::rect, c, {{x0, y0}, {x1, y1}}};
}

Shape circle(Colour c, double cx, double cy, double r) {
  return {Kind::circle, c, {{cx, cy}}, r};
}

Shape polygon(Colour c, std::vector<Point> corners) {
  return {Kind::polygon, c, std::move(corners)};
}

// A four-pointed star: arms of length `arm`, pinched to `waist` between them.
Shape star(double cx, double cy, double arm) {
  double w = arm * 0.28;
  return polygon(starlight, {{cx, cy - arm}, {cx + w, cy - w}, {cx + arm, cy}, {cx + w, cy + w},
                             {cx, cy + arm}, {cx - w, cy + w}, {cx - arm, cy}, {cx - w, cy - w}});
}

// A tower standing on the ground between x0 and x1 from height `top`, with three merlons, a
// lit window and a flag on a pole above its middle merlon.
void add_tower(std::vector<Shape>& s, double x0, double x1, double top) {
  double merlon = (x1 - x0) * 10 / 44;
  double mid = (x0 + x1) / 2;
  s.push_back(rect(tower, x0, top, x1, 248));
  s.push_back(rect(tower, x0, top - 10, x0 + merlon, top));
  s.push_back(rect(tower, mid - merlon / 2, top - 10, mid + merlon / 2, top));
  s.push_back(rect(tower, x1 - merlon, top - 10, x1, top));
  s.push_back(rect(pole, mid - 1.5, top - 44, mid + 1.5, top - 10));
  s.push_back(polygon(flag, {{mid + 1.5, top - 44}, {mid + 25.5, top - 36}, {mid + 1.5, top - 28}}));
  s.push_back(rect(lamplight, mid - 6, top + 28, mid + 6, top + 44));
  s.push_back(circle(lamplight, mid, top + 28, 6));
}

std::vector<Shape> make_scene() {
  std::vector<Shape> s;
  s.push_back({Kind::rounded_rect, sky, {{8, 8}, {248, 248}}, 36});

  s.push_back(star(58, 58, 11));
  s.push_back(star(112, 36, 7));
  s.push_back(star(34, 104, 6));
  s.push_back(star(146, 94, 5));
  s.push_back(star(232, 40, 6));
  s.push_back(circle(moon, 186, 72, 30));
  s.push_back(circle(crater, 176, 63, 7));
  s.push_back(circle(crater, 197, 85, 5));

  // The wall with its merlons between the towers, then the towers and the gatehouse.
  s.push_back(rect(wall, 8, 176, 248, 248));
  for (double x : {12.0, 78.0, 170.0, 234.0}) s.push_back(rect(wall, x, 168, x + 10, 176));
  add_tower(s, 30, 74, 128);
  add_tower(s, 182, 226, 128);
  s.push_back(rect(gatehouse, 90, 140, 166, 248));
  for (double x : {90.0, 111.0, 133.0, 154.0}) s.push_back(rect(gatehouse, x, 130, x + 12, 140));

  // The arch of the gate, open on the lit road beyond.
  s.push_back(rect(arch_stone, 102, 190, 154, 248));
  s.push_back(circle(arch_stone, 128, 190, 26));
  s.push_back(rect(lamplight, 108, 190, 148, 248));
  s.push_back(circle(lamplight, 128, 190, 20));
  return s;
}

}  // namespace

const std::vector<Shape>& scene() {
  static const std::vector<Shape> shapes = make_scene();
  return shapes;
}

bool inside(const Shape& shape, Point p) {
  const std::vector<Point>& v = shape.points;
  switch (shape.kind) {
    case Kind::rect:
      return p.x >= v[0].x && p.x < v[1].x && p.y >= v[0].y && p.y < v[1].y;
    case Kind::rounded_rect: {
      if (p.x < v[0].x || p.x >= v[1].x || p.y < v[0].y || p.y >= v[1].y) return false;
      double r = shape.radius;
      // Inside the rectangle; only the four corner squares need the distance to their arc.
      double cx = p.x < v[0].x + r ? v[0].x + r : p.x > v[1].x - r ? v[1].x - r : p.x;
      double cy = p.y < v[0].y + r ? v[0].y + r : p.y > v[1].y - r ? v[1].y - r : p.y;
      return std::hypot(p.x - cx, p.y - cy) <= r;
    }
    case Kind::circle:
      return std::hypot(p.x - v[0].x, p.y - v[0].y) < shape.radius;
    case Kind::polygon: {
      bool in = false;  // even-odd: count the edges a ray to the right crosses
      for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        if ((v[i].y > p.y) != (v[j].y > p.y) &&
            p.x < v[j].x + (p.y - v[j].y) * (v[i].x - v[j].x) / (v[i].y - v[j].y))
          in = !in;
      }
      return in;
    }
  }
  return false;
}

}  // namespace icon
