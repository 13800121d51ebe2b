// The game's icon as a list of flat shapes on a 256-unit square, painted in order.
#pragma once

#include <cstdint>
#include <vector>

namespace icon {

struct Point {
  double x, y;
};

struct Colour {
  std::uint8_t r, g, b;
};

enum class Kind { rect, rounded_rect, circle, polygon };

struct Shape {
  Kind kind;
  Colour colour;
  std::vector<Point> points;  // rect: two corners; circle: the centre; polygon: its corners
  double radius = 0;          // circle: its radius; rounded_rect: the corners'
};

// The size of the square the shapes are laid out on.
constexpr double side = 256;

// The shapes, back to front. The first is the icon's outline: nothing is painted outside it.
const std::vector<Shape>& scene();

// Whether a point of the square lies inside a shape.
bool inside(const Shape& shape, Point p);

}  // namespace icon
