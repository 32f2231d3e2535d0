/*
 * Runs a one-line UTF-8 text field and the modal prompt built around it. The prompt receives key,
 * text and mouse events and passes typing and Backspace to the field. Return, Escape, the buttons
 * or a press outside the box only set the accept or abort flag. The owner polls nextUI each frame,
 * which acts on those flags. Text input is started from looping and stopped when the prompt ends.
 */
#include "zarvo/ui/inputbox.hpp"

#include <pelmsdl/input.hpp>

#include <cstring>

namespace zarvo::ui {

namespace {
constexpr SDL_Scancode scancodeReturn = SDL_SCANCODE_RETURN;       // 40
constexpr SDL_Scancode scancodeEscape = SDL_SCANCODE_ESCAPE;       // 41
constexpr SDL_Scancode scancodeBackspace = SDL_SCANCODE_BACKSPACE; // 42

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
bool isLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0xC0;
}
} // namespace

// ---- InputBox -------------------------------------------------------------------------

InputBox::InputBox(SDL_Rect r) {
    rect(r);
    inputLabel.padding = 2;
}

SDL_Rect InputBox::rect(SDL_Rect r) {
    boxRect = r;
    inputLabel.rect = r;
    return r;
}

void InputBox::looping() {
    if (SDL_IsTextInputActive() != SDL_TRUE) {
        SDL_StartTextInput();
    }
}

void InputBox::handle(pelmsdl::KeyDown ev) {
    if (ev.keysym.scancode != scancodeBackspace || text.empty()) {
        return;
    }
    // Drop the trailing continuation bytes (at most three), then the lead
    // byte they belong to. Stray continuation bytes after a plain ASCII byte
    // go alone.
    std::size_t n = text.size();
    std::size_t removed = 0;
    // For "é" (0xC3 0xA9), the loop removes 0xA9 and stops at the lead byte 0xC3, which the next
    // step removes. For a plain 'a', the loop removes nothing.
    while (n > 0 && removed < 3 && isContinuationByte(text[n - 1])) {
        --n;
        ++removed;
    }
    // When removed is 0, the last byte is a lone ASCII byte or a lead byte, so exactly one byte
    // goes.
    if (n > 0 && (removed == 0 || isLeadByte(text[n - 1]))) {
        --n;
    }
    text.resize(n);
}

void InputBox::handle(SDL_TextInputEvent ev) {
    // strnlen is bounded by the event's fixed array, so the read stops at its end even without a
    // terminator.
    text.append(ev.text, strnlen(ev.text, sizeof ev.text));
}

void InputBox::draw(SDL_Renderer* renderer) {
    drawBorderedBox(renderer, boxRect, 2, colorBorderHi, colorBorderLo);
    // The label is rebuilt from text on every draw, so changes to text show up in the next frame.
    inputLabel.reset();
    inputLabel.charBuffer.write(text);
    inputLabel.draw(renderer);
}

// ---- InputDialog ----------------------------------------------------------------------

InputDialog::InputDialog(std::string_view request, std::shared_ptr<UILayer> layer)
    : layer(std::move(layer)) {
    requestLabel.charBuffer.write(request);
    buttonOk.setText("Ok");
    buttonAbort.setText("Abort");
    // The buttons only set flags; nextUI turns them into callbacks on the next poll.
    buttonOk.onClick = [this] { accept = true; };
    buttonAbort.onClick = [this] { abort = true; };
}

void InputDialog::recalcBoxes() {
    // The vertical position is computed for a height of 150, so the 170 high
    // box sits a little below the centre.
    rect = SDL_Rect{(screenWidth - 600) / 2, (screenHeight - 150) / 2, 600, 170};
    // Offsets are relative to rect. The two buttons are each 275 wide with a gap of 10 (20 + 275 =
    // 295, next at 305).
    requestLabel.rect = pelmsdl::absoluteSubrect(rect, {20, 20, 560, 22});
    inputBox.rect(pelmsdl::absoluteSubrect(rect, {20, 50, 560, 22}));
    buttonOk.rect() = pelmsdl::absoluteSubrect(rect, {20, 90, 275, 25});
    buttonAbort.rect() = pelmsdl::absoluteSubrect(rect, {305, 90, 275, 25});
}

std::string& InputDialog::text() {
    return inputBox.text;
}

void InputDialog::looping() {
    inputBox.looping();
    // Lets the screen beneath do its background work while it is covered.
    layer->coveredLooping();
}

void InputDialog::on(pelmsdl::MouseButtonDown ev) {
    pelmsdl::MouseState mouse = pelmsdl::getMouseState();
    // The buttons still see this press, so the press that sets the flag also reaches them.
    if (!pelmsdl::contains(rect, mouse.x, mouse.y)) {
        abort = true;
    }
    buttonOk.handle(ev);
    buttonAbort.handle(ev);
}

void InputDialog::on(pelmsdl::MouseButtonUp ev) {
    buttonOk.handle(ev);
    buttonAbort.handle(ev);
}

void InputDialog::on(SDL_MouseMotionEvent) {}

void InputDialog::on(SDL_MouseWheelEvent) {}

void InputDialog::on(pelmsdl::KeyDown ev) {
    switch (ev.keysym.scancode) {
    case scancodeReturn:
        accept = true;
        break;
    case scancodeEscape:
        abort = true;
        break;
    default:
        inputBox.handle(ev);
        break;
    }
}

void InputDialog::onTextInput(SDL_TextInputEvent ev) {
    inputBox.handle(ev);
}

void InputDialog::draw(SDL_Renderer* renderer) {
    layer->draw(renderer);
    // Recomputed on every draw, so a changed window size takes effect in the same frame.
    recalcBoxes();
    drawUIBox(renderer, rect);
    requestLabel.draw(renderer);
    inputBox.draw(renderer);
    pelmsdl::MouseState mouse = pelmsdl::getMouseState();
    buttonOk.draw(renderer, mouse);
    buttonAbort.draw(renderer, mouse);
}

std::shared_ptr<UILayer> InputDialog::nextUI() {
    // Accept is checked first, so if both flags are set in one frame, only onAccept runs.
    if (accept) {
        if (onAccept) {
            onAccept();
        }
        SDL_StopTextInput();
        return layer;
    }
    if (abort) {
        if (onAbort) {
            onAbort();
        }
        SDL_StopTextInput();
        return layer;
    }
    return shared_from_this();
}

} // namespace zarvo::ui
