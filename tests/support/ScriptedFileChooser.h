// The file choosers of the panels, answered by the test: while it lives, every chooser that a
// panel opens (quarn::V2FileChooser) comes here instead of the system's dialog.
//
//   ScriptedFileChooser chooser;
//   ui.click (ui.centreOf (importButton));
//   ASSERT_TRUE (chooser.isOpen());
//   EXPECT_EQ (chooser.last().title, "Bank import");
//   chooser.choose (file);        // or chooser.cancel()
#pragma once

#include "ui/toolkit/FileChooser.h"

#include <vector>

namespace lumivane::test
{
class ScriptedFileChooser : public quarn::V2FileChooser::Presenter
{
public:
    ScriptedFileChooser();
    ~ScriptedFileChooser() override;

    // Every request, oldest first.
    std::vector<quarn::FileChooserRequest> requests;
    const quarn::FileChooserRequest& last() const { return requests.back(); }

    // True while a chooser is open: asked for and neither answered nor closed by its panel.
    bool isOpen() const;

    // Answers the open chooser, as a user choosing these files or pressing Cancel would; false
    // when none is open.
    bool choose (const juce::File& file);
    bool choose (const juce::Array<juce::File>& files);
    bool cancel();

    std::shared_ptr<void> present (const quarn::FileChooserRequest& request, quarn::V2FileChooser::Callback done) override;

private:
    quarn::V2FileChooser::Callback open;
    std::weak_ptr<void> openSession;
};
} // namespace lumivane::test
