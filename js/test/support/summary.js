// One line per event, for comparing whole plays at a glance.
const value = (item) => (typeof item === 'string' ? JSON.stringify(item) : String(item));
const call = (name, args) => `${name}(${args.map(value).join(', ')})`;

export function summary(event) {
  switch (event.type) {
    case 'line': {
      const options = event.options.map((option) => `${option.available ? '' : '(x) '}${option.text}`);
      return `${event.speaker}: ${event.text}${options.length ? ` [${options.join(' | ')}]` : ''}`;
    }
    case 'call': return `call ${call(event.name, event.args)}`;
    case 'action': return `${event.mode} ${event.actor}.${call(event.name, event.args)}${event.duration ? ` ${event.seconds} s` : ''}`;
    case 'wait': return `wait ${event.seconds} s`;
    case 'join': return `join ${event.pending.map((action) => action.name).join(', ')}`;
    default: return event.type;
  }
}

// Plays the story to its end, answering each line with options by the next of `choices`.
export function playThrough(story, choices = []) {
  const events = [];
  for (const event of story) {
    events.push(summary(event));
    if (event.type === 'line' && event.options.length > 0) story.choose(choices.shift());
  }
  return events;
}
