// The modal text prompt: a request text, a one-line text field and the buttons
// "Ok" and "Abort", drawn over the screen that opened it.
#pragma once

#include "zarvo/ui/base.hpp"
#include "zarvo/ui/button.hpp"

#include <pelmsdl/events.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zarvo::ui {

// A one-line text field fed by SDL's text-input events.
struct InputBox {
    SDL_Rect boxRect{0, 0, 0, 0};
    // The entered text, UTF-8, without a length limit.
    std::string text;
    // Shows `text` (only its first 256 bytes).
    AlignedLabel inputLabel;

    InputBox() : InputBox(SDL_Rect{0, 0, 0, 0}) {}
    explicit InputBox(SDL_Rect r);

    // Places the field and its label.
    SDL_Rect rect(SDL_Rect r);

    // Switches SDL text input on whenever it is off.
    void looping();
    void handle(pelmsdl::MouseButtonDown) {}
    void handle(pelmsdl::MouseButtonUp) {}
    // Backspace removes the last code point; characters arrive as text input.
    void handle(pelmsdl::KeyDown ev);
    void handle(SDL_TextInputEvent ev);
    void draw(SDL_Renderer* renderer);
};

// A screen of its own that covers the screen beneath (`layer`) until it is
// accepted (Return, "Ok") or aborted (Escape, "Abort", a press outside the
// box). At the end of that frame it runs the matching callback, switches text
// input off and hands `layer` back as the next screen. A prompt is used once.
class InputDialog : public UILayer {
  public:
    std::shared_ptr<UILayer> layer;
    // The prompt's box; empty until the first draw.
    SDL_Rect rect{0, 0, 0, 0};
    InputBox inputBox;
    AlignedLabel requestLabel;
    Button buttonOk;
    Button buttonAbort;
    bool abort = false;
    bool accept = false;
    std::function<void()> onAbort;
    std::function<void()> onAccept;

    InputDialog(std::string_view request, std::shared_ptr<UILayer> layer);
    // The buttons' actions refer to this prompt, so it is never copied.
    InputDialog(const InputDialog&) = delete;
    InputDialog& operator=(const InputDialog&) = delete;

    void looping() override;
    void on(pelmsdl::MouseButtonDown ev) override;
    void on(pelmsdl::MouseButtonUp ev) override;
    void on(SDL_MouseMotionEvent ev) override;
    void on(SDL_MouseWheelEvent ev) override;
    void on(pelmsdl::KeyDown ev) override;
    void draw(SDL_Renderer* renderer) override;
    void onTextInput(SDL_TextInputEvent ev) override;
    std::shared_ptr<UILayer> nextUI() override;

    // Centres the box in the window and places its parts.
    virtual void recalcBoxes();
    // The entered text: creators pre-fill it, accept callbacks read it.
    virtual std::string& text();
};

} // namespace zarvo::ui
