#include "zarvo/mainloop.hpp"

#include <pelmsdl/ext/net.hpp>
#include <pelmsdl/ext/ttf.hpp>
#include <pelmsdl/system.hpp>
#include <pelmsdl/video.hpp>

#include <SDL_image.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace zarvo {

namespace {

// The screen shown while there is nothing else to show: it draws nothing and
// stays current.
class EmptyScreen : public ui::UILayer {
  public:
    void looping() override {}
    void on(pelmsdl::MouseButtonDown) override {}
    void on(pelmsdl::MouseButtonUp) override {}
    void on(SDL_MouseMotionEvent) override {}
    void on(SDL_MouseWheelEvent) override {}
    void on(pelmsdl::KeyDown) override {}
    void draw(SDL_Renderer*) override {}
};

} // namespace

std::shared_ptr<ui::UILayer> makeFirstScreen(const std::vector<std::string>& args) {
    if (!args.empty()) {
        throw std::runtime_error("Invalid usage");
    }
    return std::make_shared<EmptyScreen>();
}

void MainLoop::beginLoop() {
    // The first screen comes before the window: building it may fail (a bad
    // command line, an unreachable host), and then no window opens.
    uiLayer = makeFirstScreen(args);
    SDL_Window* window = pelmsdl::createCenteredWindow("Zorquil", ui::screenWidth, ui::screenHeight,
                                                       SDL_WINDOW_RESIZABLE);
    pelmsdl::requireDisplay();
    display = pelmsdl::createRenderer(window, SDL_RENDERER_PRESENTVSYNC);
    SDL_SetRenderDrawBlendMode(display, SDL_BLENDMODE_BLEND);
    ui::font = pelmsdl::loadFont("data/inconsolata.ttf", 18);
}

void MainLoop::on(pelmsdl::MouseButtonDown ev) {
    uiLayer->on(ev);
}
void MainLoop::on(pelmsdl::MouseButtonUp ev) {
    uiLayer->on(ev);
}
void MainLoop::on(SDL_MouseMotionEvent ev) {
    uiLayer->on(ev);
}
void MainLoop::on(SDL_MouseWheelEvent ev) {
    uiLayer->on(ev);
}
void MainLoop::on(pelmsdl::KeyDown ev) {
    uiLayer->on(ev);
}
void MainLoop::on(SDL_TextInputEvent ev) {
    uiLayer->onTextInput(ev);
}

void MainLoop::on(SDL_WindowEvent ev) {
    switch (ev.event) {
    case SDL_WINDOWEVENT_RESIZED:
        ui::screenWidth = std::max(1, ev.data1);
        ui::screenHeight = std::max(1, ev.data2);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        ui::mouseInWindow = false;
        break;
    case SDL_WINDOWEVENT_ENTER:
        ui::mouseInWindow = true;
        break;
    default:
        break;
    }
}

void MainLoop::on(SDL_QuitEvent) {
    keepLooping = false;
}

void MainLoop::looping() {
    uiLayer->looping();
    pelmsdl::setColor(display, 0, 0, 0, 255);
    SDL_RenderClear(display);
    uiLayer->draw(display);
    SDL_RenderPresent(display);
    // The screen changes only here, so every event of a frame reaches the
    // same screen. A screen that is replaced lives on only where another one
    // still refers to it.
    uiLayer = uiLayer->nextUI();
}

int main(const std::vector<std::string>& args) {
    pelmsdl::initSDL();
    pelmsdl::initNet();
    pelmsdl::initTTF();
    IMG_Init(IMG_INIT_PNG);
    std::cout << "Hello World" << std::endl;
    MainLoop loop;
    loop.args = args;
    pelmsdl::eventLoop(loop);
    return 0;
}

} // namespace zarvo
