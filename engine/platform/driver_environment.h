#pragma once
// Settings the program gives the graphics driver through its environment, before the driver loads.
// The window has no depth buffer (everything is drawn in order), and Mesa's software rasteriser
// takes a fast path for such windows that loses the vertex colour of programs that do not sample a
// texture: that path is turned off, which leaves the software rasteriser drawing as it does for a
// window with a depth buffer. A value the user set is kept.
//
// Call before any other thread runs (it sets environment variables); App::init calls it too.
namespace engine {

void prepare_driver_environment();

}  // namespace engine
