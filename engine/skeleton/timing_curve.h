#pragma once
// Cubic Bezier timing curves from (0, 0) to (1, 1), as animation keys and
// bone tracks give them: two control points shape the progress.

// The curve's y at the given x, with control points (x1, y1) and (x2, y2):
// x(t) = x is solved by Newton's method (8 steps, stopping on a slope below
// 1e-5), with bisection (30 steps) when the error stays above 1e-4.
float Curve_Eval(float x1, float y1, float x2, float y2, float x);
