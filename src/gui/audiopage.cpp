/*
 * Connects the page's tone, dialogue, dynamic audio and eco buttons to receiver commands and shows
 * what the receiver reports back. A click only sends a command through the session; the labels and
 * checks are set in showState(), which runs when ReceiverState signals a change. The constructor
 * fills choices_ with one check and one test per button, and showState() goes through that list,
 * so buttons must be added before its first call.
 */
#include "audiopage.h"

#include "commands.h"
#include "reportedcheck.h"

AudioPage::AudioPage(ReceiverSession& session, QWidget* parent)
    : QWidget(parent), session_(session), state_(session.state()) {
    ui.setupUi(this);
    const std::pair<QAbstractButton*, cmd::Word> commands[] = {
        {ui.btnBassDown, cmd::BassDown},
        {ui.btnBassUp, cmd::BassUp},
        {ui.btnTrebleDown, cmd::TrebleDown},
        {ui.btnTrebleUp, cmd::TrebleUp},
        {ui.btnDialogueLevelDown, cmd::DialogueLevelDown},
        {ui.btnDialogueLevelUp, cmd::DialogueLevelUp},
    };
    // Step buttons have no state to show, so they stay out of choices_. Each lambda holds its own
    // copy of the command, as the table is gone once the constructor returns.
    for (const auto& buttonCommand : commands) {
        const cmd::Word command = buttonCommand.second;
        connect(buttonCommand.first, &QAbstractButton::clicked, this,
                [this, command] { session_.SendCommand(command); });
    }
    addSwitch(ui.btnToneControl, cmd::ToneControlOn, cmd::ToneControlOff,
              [this] { return state_.toneControl(); });
    addSwitch(ui.btnDialogueLevel, cmd::DialogueLevelOn, cmd::DialogueLevelOff,
              [this] { return state_.dialogueLevelOn(); });
    addSwitch(ui.btnDynamicEq, cmd::DynamicEqOn, cmd::DynamicEqOff,
              [this] { return state_.dynamicEq(); });
    // One row per button of a group. Buttons of the same group share a getter and differ in the
    // word, which serves twice: it completes the command and is compared with the report. With
    // "LIT", btnDynamicVolumeLight sends the DynamicVolume command ending in LIT and is shown
    // checked while dynamicVolume() returns "LIT".
    const struct {
        QAbstractButton* button;
        cmd::Word command;
        const char* word;
        QByteArray (ReceiverState::*reported)() const;
    } choices[] = {
        {ui.btnDialogueEnhancerOff, cmd::DialogueEnhancer, "OFF", &ReceiverState::dialogueEnhancer},
        {ui.btnDialogueEnhancerLow, cmd::DialogueEnhancer, "LOW", &ReceiverState::dialogueEnhancer},
        {ui.btnDialogueEnhancerMedium, cmd::DialogueEnhancer, "MED",
         &ReceiverState::dialogueEnhancer},
        {ui.btnDialogueEnhancerHigh, cmd::DialogueEnhancer, "HIGH",
         &ReceiverState::dialogueEnhancer},
        {ui.btnDynamicVolumeOff, cmd::DynamicVolume, "OFF", &ReceiverState::dynamicVolume},
        {ui.btnDynamicVolumeLight, cmd::DynamicVolume, "LIT", &ReceiverState::dynamicVolume},
        {ui.btnDynamicVolumeMedium, cmd::DynamicVolume, "MED", &ReceiverState::dynamicVolume},
        {ui.btnDynamicVolumeHeavy, cmd::DynamicVolume, "HEV", &ReceiverState::dynamicVolume},
        {ui.btnEcoOn, cmd::Eco, "ON", &ReceiverState::eco},
        {ui.btnEcoAuto, cmd::Eco, "AUTO", &ReceiverState::eco},
        {ui.btnEcoOff, cmd::Eco, "OFF", &ReceiverState::eco},
    };
    for (const auto& choice : choices) {
        // Copied out of the row, because the lambda is called long after the table has gone.
        const QByteArray word = choice.word;
        const auto reported = choice.reported;
        addChoice(choice.button, QString(choice.command) + QLatin1String(word),
                  [this, word, reported] { return (state_.*reported)() == word; });
    }
    connect(&state_, &ReceiverState::changed, this, &AudioPage::showState);
    // Reports that came before this page existed will not be signalled again, so every group is
    // drawn once now.
    showState(ReceiverState::Tone | ReceiverState::Dialogue | ReceiverState::DynamicAudio |
              ReceiverState::Unanswered);
}

// Every toggle sends the choice's command, also of the choice already shown: the receiver
// reports it again and the button shows that.
void AudioPage::addChoice(QAbstractButton* button, const QString& command,
                          std::function<bool()> shown) {
    auto* check =
        new ReportedCheck(button, [this, command](bool) { session_.SendCommand(command); });
    choices_.push_back({check, std::move(shown)});
}

// One button with two commands: the new check state picks which is sent. A value not yet reported
// shows as off.
void AudioPage::addSwitch(QAbstractButton* button, cmd::Word on, cmd::Word off,
                          std::function<std::optional<bool>()> reported) {
    auto* check = new ReportedCheck(
        button, [this, on, off](bool checked) { session_.SendCommand(checked ? on : off); });
    choices_.push_back({check, [reported] { return reported().value_or(false); }});
}

// A row is hidden only when its report is marked unanswered and no value has come. While the
// answer is still open the row stays visible, and a reported value keeps it visible even if the
// mark is set.
bool AudioPage::available(ReceiverState::Report report) const {
    return state_.reported(report) || !state_.unanswered(report);
}

void AudioPage::showState(ReceiverState::Changes what) {
    if (what & ReceiverState::Tone) {
        ui.lbBass->setText(state_.bassText());
        ui.lbTreble->setText(state_.trebleText());
    }
    if (what & ReceiverState::Dialogue) {
        ui.lbDialogueLevel->setText(state_.dialogueLevelText());
    }
    // A change in one group refreshes the checks of all groups, since choices_ does not record
    // which group an entry belongs to. Unanswered alone leaves the checks as they are, because it
    // affects only which rows are visible.
    if (what & (ReceiverState::Tone | ReceiverState::Dialogue | ReceiverState::DynamicAudio)) {
        for (const Choice& choice : choices_) {
            choice.check->show(choice.shown());
        }
    }
    // The value groups count here as well as Unanswered, because a first report can bring back a
    // row that was hidden as unanswered.
    if (what & (ReceiverState::Tone | ReceiverState::Dialogue | ReceiverState::DynamicAudio |
                ReceiverState::Unanswered)) {
        // The level and enhancer rows depend on the same report, and hasDialogueEnhancer() picks
        // between them, so at most one is visible; if the report is unavailable, both are hidden.
        const bool dialogue = available(ReceiverState::DialogueReport);
        const bool enhancer = state_.hasDialogueEnhancer();
        const std::pair<QWidget*, bool> rows[] = {
            {ui.rowBass, available(ReceiverState::BassReport)},
            {ui.rowTreble, available(ReceiverState::TrebleReport)},
            {ui.rowToneControl, available(ReceiverState::ToneControlReport)},
            {ui.rowDialogueLevel, dialogue && !enhancer},
            {ui.rowDialogueEnhancer, dialogue && enhancer},
            {ui.rowDynamicEq, available(ReceiverState::DynamicEqReport)},
            {ui.rowDynamicVolume, available(ReceiverState::DynamicVolumeReport)},
            {ui.rowEco, available(ReceiverState::EcoReport)},
        };
        for (const auto& [row, shown] : rows) {
            row->setVisible(shown);
        }
    }
}
