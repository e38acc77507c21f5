// Compiled with tsc --noEmit by test/types.test.js: the declarations describe both layers as they are used.
import { createVorlane, loadVorlane, VorlaneError, type StoryEvent, type VorlaneExports } from 'vorlane';

const lib: Readonly<VorlaneExports> = await createVorlane({ stdout: (text) => void text, stderr: null });
lib.vorlane_initialize_export();
const lexer: number = lib.lexer_create_export('tale main {}', null);
const interpreter = lib.interpreter_create_export(lib.parser_create_export(lexer, null), '{}');
const refusal: string = lib.interpreter_start_tale_export(interpreter, 'main');
const kind: string = lib.interpreter_get_global_kind_export(interpreter, 'main');
void refusal;
void kind;

const vorlane = await loadVorlane();
const script = vorlane.compile('tale main {}', { file: 'a.vl', check: { startTale: 'main' } });
for (const diagnostic of script.errors) console.log(diagnostic.line, diagnostic.code, diagnostic.hint);
const story = script.start('main', { functions: { ring: (...args) => void args }, conditions: 'offer', globals: { coins: 1 } });
function show(event: StoryEvent): string {
  switch (event.type) {
    case 'line': return `${event.speaker}: ${event.text} ${event.tags.join()} ${event.options.map((option) => `${option.available} ${option.tags.join()}`).join()} ${event.id}`;
    case 'await': return `${event.name}(${event.args.join()}) ${event.handled}`;
    case 'action': return `${event.mode} ${event.name}`;
    case 'wait': return `${event.seconds}`;
    case 'join': return `${event.pending.length}`;
    case 'call': return `${event.name}`;
    case 'pause': return 'pause';
    case 'end': return 'end';
  }
}
for await (const event of story) show(event);
const asking = script.start({ functions: { ask: async (question) => `${question}?`, count: () => 3, quiet: () => {} } });
const event = await asking.nextAsync();
if (event.type === 'await' && !event.handled) asking.answer(event.args.length > 0 ? 'yes' : 1);
const tags: string = lib.interpreter_get_dialogue_tags_export(interpreter) + lib.interpreter_get_dialogue_option_tags_export(interpreter, 0);
const answered: string = lib.interpreter_answer_function_call_export(interpreter, 1) + lib.interpreter_answer_function_call_string_export(interpreter, 'a');
void tags;
void answered;
const coins: number | string = story.get('coins');
story.set('coins', 2);
const state: string = story.save();
script.load(state).advance();
try {
  story.choose(0);
} catch (error) {
  if (error instanceof VorlaneError) console.log(error.code);
}
void coins;
