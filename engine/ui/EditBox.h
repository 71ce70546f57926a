#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class EditBoxDelegate;

// A one-line text box over a nine-patch background that opens the keyboard
// when touched. Headless, the keyboard is driven by the host or a test
// through openKeyboard / typeText / closeKeyboard. The delegate is held
// weakly.
class EditBox : public Node {
public:
    // Any text, e-mail address, number, phone number, URL, decimal, single line.
    enum InputMode { Any = 0, EmailAddress, Numeric, PhoneNumber, Url, Decimal, SingleLine };
    // Password, sensitive, initial capital of each word, of each sentence, all capitals.
    enum InputFlag { Password = 0, Sensitive, InitialCapsWord, InitialCapsSentence, InitialCapsAllCharacters };
    enum ReturnType { DefaultReturn = 0, Done = 1, Send, Search, Go };

    static std::shared_ptr<EditBox> create(const Size& size, const std::string& backgroundFile);
    const char* kind() const override { return "EditBox"; }

    const std::string& getBackgroundFile() const { return backgroundFile; }
    const std::string& getText() const { return text; }
    void setText(const std::string& t) { text = t; }
    const std::string& getPlaceholder() const { return placeholder; }
    void setPlaceholder(const std::string& p) { placeholder = p; }
    const std::string& getFontName() const { return fontName; }
    float getFontSize() const { return fontSize; }
    void setFont(const std::string& name, float size) { fontName = name, fontSize = size; }
    const Color3B& getPlaceholderColor() const { return placeholderColor; }
    void setPlaceholderColor(const Color3B& c) { placeholderColor = c; }
    int getInputMode() const { return inputMode; }
    void setInputMode(int m) { inputMode = m; }
    int getInputFlag() const { return inputFlag; }
    void setInputFlag(int f) { inputFlag = f; }
    int getReturnType() const { return returnType; }
    void setReturnType(int r) { returnType = r; }
    bool isTouchEnabled() const { return touchEnabled; }
    void setTouchEnabled(bool e) { touchEnabled = e; }
    void setDelegate(std::weak_ptr<EditBoxDelegate> d) { delegate = std::move(d); }

    // The keyboard.
    void openKeyboard();
    void typeText(const std::string& t);
    // Ends editing; with `pressedReturn` the return key ended it.
    void closeKeyboard(bool pressedReturn);
    bool isEditing() const { return editing; }

protected:
    EditBox(const Size& size, const std::string& backgroundFile);

private:
    std::string backgroundFile;
    std::string text;
    std::string placeholder;
    std::string fontName;
    float fontSize = 20;
    Color3B placeholderColor{127, 127, 127};
    int inputMode = Any;
    int inputFlag = InitialCapsAllCharacters;
    int returnType = DefaultReturn;
    bool touchEnabled = false;
    bool editing = false;
    std::weak_ptr<EditBoxDelegate> delegate;
};

}  // namespace engine
