// HandleNodeFunc, part 3 of 5: the controls (ctrl*): binding a widget's
// touches to a script, a widget's value, its recorded touch locations, and
// making labels, bars, buttons, text inputs and edit boxes. The class and its
// table: HandleNodeFunc.cpp.
#include "stage/HandleNodeFunc.h"

#include <cstdint>
#include <string>

#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/TextLabel.h"
#include "engine/ui/AtlasLabelWidget.h"
#include "engine/ui/BitmapFontWidget.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ShownText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/Widget.h"
#include "runtime/QNVar.h"
#include "stage/GameLayer.h"
#include "stage/NodeArgs.h"
#include "stage/StageTexts.h"

using engine::NodePtr;
using engine::Widget;
using engine::nodeAs;
using qn::QNArgs;
using qn::QNVar;

namespace {

// A percent from a script's fraction: truncated like every unsigned input,
// at most 100.
int percentOf(const QNVar& val) {
    const double x = val.toNumber() * 100;
    // Negated so that NaN lands here with zero and the negatives: it fails every comparison, and
    // casting it to int would be undefined.
    if (!(x > 0)) return 0;
    // The limit is tested before the cast, so a huge or infinite value never reaches int. 1.5
    // gives 100 and 0.756 gives 75; 0.29 gives 28, because 0.29 * 100 falls just under 29 in a
    // double.
    return x >= 100 ? 100 : static_cast<int>(x);
}

}  // namespace

// Hands the game layer the URL as written along with the widget it resolved to, the script to run
// and the message. Input 3 is optional, and an absent one becomes an empty message.
bool HandleNodeFunc::ctrlBind(QNArgs& a) {
    const std::string scriptUrl = a.text(1);
    const std::string nodeUrl = a.text(2);
    const std::string userMsg = a.has(3) ? a.text(3) : std::string();
    auto w = nodeAs<Widget>(nodeArg(a, 2));
    // Nothing below tests w again, so the rest counts on fail not coming back.
    if (!w) a.fail(fillText(qn::texts::kNoControlIn.gbk, {nodeUrl}));
    // Resolving succeeded, so the stage and its game layer exist.
    if (auto layer = GameLayer::find()) layer->addTouchCtrlEvent(nodeUrl, w, scriptUrl, userMsg);
    return a.done();
}

// Typed by the value found: a text or a number (the list leaves it untyped).
bool HandleNodeFunc::ctrlGetVal(QNArgs& a) {
    NodePtr n = nodeArg(a, 1);
    std::string value;
    // Text comes first: a node that shows text answers with it and never reaches the numeric kinds
    // below.
    if (engine::shownText(*n, value)) return a.doneText(value);
    // The same scale that ctrlSetVal takes: a percent of 75 reads as 0.75.
    if (auto slider = nodeAs<engine::Slider>(n)) return a.doneNumber(slider->getPercent() / 100.0);
    if (auto bar = nodeAs<engine::LoadingBar>(n)) return a.doneNumber(bar->getPercent() / 100.0);
    if (auto box = nodeAs<engine::CheckBox>(n)) return a.doneFlag(box->isSelected());
    return a.fail(qn::texts::kNoSuchProperty);
}

// Writes one value in the form the node's kind needs: a fraction for sliders and loading bars,
// zero or non-zero for a check box, an image to load for an image view, and plain text for the
// others.
bool HandleNodeFunc::ctrlSetVal(QNArgs& a) {
    // Left unconverted until the kind is known, since each branch reads it its own way.
    const QNVar& val = *a.var(2);
    NodePtr n = nodeArg(a, 1);
    // The first matching cast wins, so a kind derived from another in this chain has to be tested
    // before its base.
    if (auto label = nodeAs<engine::TextLabel>(n))
        label->setString(val.toString());
    else if (auto field = nodeAs<engine::TextField>(n))
        field->setString(val.toString());
    else if (auto input = nodeAs<engine::TextInput>(n))
        input->setString(val.toString());
    else if (auto box = nodeAs<engine::EditBox>(n))
        box->setText(val.toString());
    else if (auto button = nodeAs<engine::Button>(n))
        button->setTitleText(val.toString());
    else if (auto slider = nodeAs<engine::Slider>(n))
        slider->setPercent(percentOf(val));
    else if (auto bar = nodeAs<engine::LoadingBar>(n))
        bar->setPercent(percentOf(val));
    else if (auto check = nodeAs<engine::CheckBox>(n))
        check->setSelected(val.toUint() != 0);
    else if (auto image = nodeAs<engine::ImageView>(n))
        image->loadTexture(val.toString());
    else if (auto atlas = nodeAs<engine::AtlasLabelWidget>(n))
        atlas->setString(val.toString());
    else if (auto atlas = nodeAs<engine::AtlasLabel>(n))
        atlas->setString(val.toString());
    else if (auto fnt = nodeAs<engine::BitmapFontWidget>(n))
        fnt->setString(val.toString());
    else if (auto fnt = nodeAs<engine::BitmapFontLabel>(n))
        fnt->setString(val.toString());
    else
        a.fail(qn::texts::kNoSuchProperty);
    return a.done();
}

// Shared body of the three touch position orders, which differ just in the widget getter passed as
// a member pointer. The answer goes back through inputs 2 and 3.
bool HandleNodeFunc::touchPos(QNArgs& a, const engine::Vec2& (Widget::*which)() const) {
    auto w = widgetArg(a, 1);
    // A copy, because the getter returns a reference to the widget's own record and the next step
    // changes the value.
    engine::Vec2 at = ((*w).*which)();
    // Turns the recorded location into one relative to the game layer, so a scrolled layer is
    // allowed for: a touch at (500, 300) with the layer at (-200, 0) gives (700, 300). Without a
    // layer the location stays as recorded.
    if (auto layer = GameLayer::find()) at = at - layer->getPosition();
    a.setNumber(2, at.x);
    a.setNumber(3, at.y);
    return a.done();
}

bool HandleNodeFunc::ctrlGetTouchStartPos(QNArgs& a) { return touchPos(a, &Widget::getTouchStartPos); }

// The current position is the last one the widget recorded for a move, not a fresh reading of the
// finger.
bool HandleNodeFunc::ctrlGetTouchCurPos(QNArgs& a) { return touchPos(a, &Widget::getTouchMovePos); }

bool HandleNodeFunc::ctrlGetTouchEndPos(QNArgs& a) { return touchPos(a, &Widget::getTouchEndPos); }

bool HandleNodeFunc::ctrlCreateLabel(QNArgs& a) {
    // The tag is read unsigned and kept as an int, so 4294967295 becomes -1. A tag already in use
    // is accepted, unlike in createTouchLayer.
    const int tag = static_cast<int>(a.uns(2));
    const std::string png = a.text(3);
    // Just one byte of this text counts: "0" gives 48. Going through unsigned char keeps a byte
    // such as 0xB0 at 176, where a signed char would make it -80.
    const std::string& begin = a.text(4);
    // The first byte of the text; an empty text gives its terminating zero.
    const int beginChar = begin.empty() ? 0 : static_cast<unsigned char>(begin[0]);
    const int width = static_cast<int>(a.uns(5));
    const int height = static_cast<int>(a.uns(6));
    // Resolved before the label is made, so a bad URL fails with nothing built. The other create
    // orders here keep the same order of steps.
    NodePtr parent = nodeArg(a, 1);
    // Starts with no text; ctrlSetVal fills it in later.
    auto label = engine::AtlasLabel::create("", png, width, height, beginChar);
    label->setTag(tag);
    parent->addChild(label);
    return a.done();
}

// Makes the widget kind of bitmap font text, also empty at first. ctrlSetVal has a branch for this
// kind and one for the plain BitmapFontLabel.
bool HandleNodeFunc::ctrlCreateFnt(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const std::string& fnt = a.text(3);
    NodePtr parent = nodeArg(a, 1);
    auto label = engine::BitmapFontWidget::create("", fnt);
    label->setTag(tag);
    parent->addChild(label);
    return a.done();
}

bool HandleNodeFunc::ctrlCreateLoadingBar(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const std::string& png = a.text(3);
    NodePtr parent = nodeArg(a, 1);
    // No percent is set here, so the bar keeps its initial one until ctrlSetVal changes it.
    auto bar = engine::LoadingBar::create(png);
    bar->setTag(tag);
    parent->addChild(bar);
    return a.done();
}

bool HandleNodeFunc::ctrlCreateButton(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const std::string normal = a.text(3);
    const std::string selected = a.text(4);
    const std::string& disabled = a.text(5);
    NodePtr parent = nodeArg(a, 1);
    auto button = engine::Button::create(normal, selected, disabled);
    // Switched on explicitly, so that taking touches does not depend on the widget's default.
    button->setTouchEnabled(true);
    button->setTag(tag);
    parent->addChild(button);
    return a.done();
}

// Makes an invisible touch area of w by h. The image is never seen and serves to give the button a
// size that can be scaled.
bool HandleNodeFunc::ctrlCreateEmptyButton(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const double w = a.num(3);
    const double h = a.num(4);
    const std::string& png = a.text(5);
    NodePtr parent = nodeArg(a, 1);
    auto button = engine::Button::create(png);
    button->setTouchEnabled(true);
    // Not drawn, yet it takes touches: a hidden widget would take none.
    button->setOpacity(0);
    const engine::Size size = button->getContentSize();
    // Guards the divisions: one zero side is enough to take the other branch. A 40 x 20 image
    // asked to cover 120 x 60 is scaled by 3 both ways.
    if (size.width > 0 && size.height > 0)
        button->setScale(static_cast<float>(w / size.width), static_cast<float>(h / size.height));
    else
        // Without an image size there is nothing to scale: cover w x h as it is.
        button->setContentSize(engine::Size(static_cast<float>(w), static_cast<float>(h)));
    button->setTag(tag);
    parent->addChild(button);
    return a.done();
}

bool HandleNodeFunc::ctrlCreateInputText(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const std::string font = a.text(3);
    const float fontSize = static_cast<float>(a.uns(4));
    const std::string& placeholder = a.text(5);
    NodePtr parent = nodeArg(a, 1);
    auto input = engine::TextInput::create(placeholder, font, fontSize);
    input->setTag(tag);
    // Text inputs and edit boxes join the parent through attachNode, as sprites and armatures do,
    // while the label, bar and button orders call addChild.
    attachNode(*parent, input);
    return a.done();
}

// Checks both numeric settings before it resolves the parent or makes the box, so a wrong mode or
// flag leaves the scene as it was.
bool HandleNodeFunc::ctrlCreateEditBox(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const std::string font = a.text(3);
    const float fontSize = static_cast<float>(a.uns(4));
    const std::string placeholder = a.text(5);
    const std::string png = a.text(6);
    const engine::Size size(static_cast<float>(a.uns(7)), static_cast<float>(a.uns(8)));
    const uint32_t inputMode = a.uns(9);
    const uint32_t inputFlag = a.uns(10);
    // Being unsigned, the value needs no lower bound. The test holds as long as SingleLine stays
    // the highest input mode, and the next one depends on InitialCapsAllCharacters in the same
    // way.
    if (inputMode > engine::EditBox::SingleLine) a.fail(qn::texts::kInputModeError);
    if (inputFlag > engine::EditBox::InitialCapsAllCharacters) a.fail(qn::texts::kInputFlagError);
    NodePtr parent = nodeArg(a, 1);
    auto box = engine::EditBox::create(size, png);
    box->setTouchEnabled(true);
    // The game layer receives the box's editing events. The pointer is weak, so the box does not
    // keep the layer alive; without a layer the box is still made, with no delegate.
    if (auto layer = GameLayer::find()) box->setDelegate(std::weak_ptr<engine::EditBoxDelegate>(layer));
    // Fixed for every edit box made here; scripts have no input for it.
    box->setReturnType(engine::EditBox::Done);
    box->setFont(font, fontSize);
    box->setPlaceholder(placeholder);
    // The cast cannot change the value, as the range was checked above.
    box->setInputMode(static_cast<int>(inputMode));
    box->setInputFlag(static_cast<int>(inputFlag));
    box->setTag(tag);
    attachNode(*parent, box);
    return a.done();
}
