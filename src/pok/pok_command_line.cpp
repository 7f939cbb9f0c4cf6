#include "pok/pok_command_line.h"

#include "frame/program_frame.h"
#include "text/option_text.h"

namespace mendle {

const char pok_usage_text[] =
    "Syntax: mendle-pok { options } pokfile { hexfile }\n"
    "\n"
    "Without -t, lists the trainers of a .POK file on standard output.\n"
    "With -t, writes to hexfile (standard output when it is missing) the\n"
    "patch that makes the chosen trainers' pokes, for mendle to apply.\n"
    "\n"
    "Options are:\n"
    " -tN:    choose trainer N (from 1); give several to join them\n"
    " -tN:V:  and poke V (0 to 255) where it asks a value\n"
    " -undo:  the patch that puts back each poke's original value\n"
    " -lnnn:  data bytes per record, 1 to 255 (default 16)\n"
    " --help, --version\n";

bool read_trainer_choice(std::string_view text, trainer_choice& choice)
{
    // Without a colon, find gives npos and substr takes the whole text, so 3 and 3:200 share this
    // path; the latter ends as number 3 with value 200.
    size_t colon = text.find(':');
    unsigned long number = 0, value = 0;
    // Whether the trainer exists is settled later, by chosen_trainers.
    if (!read_decimal(text.substr(0, colon), 2147483647, number))
        return false;
    // Filled before the value is read, so a false return can leave the number set; the caller then
    // drops the choice.
    choice = {number, false, 0};
    if (colon == std::string_view::npos)
        return true;
    if (!read_decimal(text.substr(colon + 1), 255, value))
        return false;
    choice.has_value = true;
    choice.value = static_cast<unsigned>(value);
    return true;
}

bool is_pok_option(std::string_view argument)
{
    return takes_value(argument, 't') || takes_value(argument, 'l') || same_option("-undo", argument);
}

bool read_pok_command_line(int argc, const char* const* argv, pok_settings& settings)
{
    const char** names[] = {&settings.pok_name, &settings.hex_name};
    size_t given = 0;
    auto take_option = [&](std::string_view argument) {
        if (takes_value(argument, 't')) {
            trainer_choice choice;
            if (!read_trainer_choice(argument.substr(2), choice))
                return false;
            settings.request.chosen.push_back(choice);
        } else if (takes_value(argument, 'l')) {
            return read_record_length(argument.substr(2), settings.request.record_length);
        } else if (same_option("-undo", argument)) {
            settings.request.undo = true;
        }
        return true;
    };
    return read_program_words(argc, argv, names, 2, given, take_option) && given >= 1;
}

}  // namespace mendle
