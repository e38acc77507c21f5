// Vorlane for JavaScript: `createVorlane` gives the library's C functions under their own names;
// `loadVorlane` gives scripts, stories and events.
export { createVorlane } from './core.js';
export { loadVorlane, Vorlane, Script, Story, VorlaneError } from './story.js';
