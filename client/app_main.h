#pragma once
// The client's entry point, kept out of main.cpp so that tests can start it too.
#include <functional>

namespace engine {
class App;
class Renderer;
class SceneTree;
}  // namespace engine

namespace nadrel {

// What a test that runs the whole client in its own process may do: look at every frame after it
// was drawn (push input, read the tree, save the screen). Empty members do nothing.
struct ClientHooks {
  std::function<void(engine::App&, engine::SceneTree&, engine::Renderer&)> after_frame;
};

int client_main(int argc, char** argv);
int client_main(int argc, char** argv, const ClientHooks& hooks);

}  // namespace nadrel
