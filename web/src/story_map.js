// The story map as Graphviz DOT, from a script's outline (its tales and jumps): the same graph the
// command line's `vorlane graph` writes, so the page and the terminal draw one map.
//
// One node per tale (its name, its dialogue lines, "start", "entry point", "unreachable", "ends the
// play"), one red octagon per jump target that is not a tale, one edge per jump labelled with the
// options and `if`s around it (wrapped at about 30 characters). A jump back to a tale fewer jumps from
// the start is `constraint=false`, so the map reads left to right. Past 500 tales the labels become
// tooltips, as on the command line.

const labelWidth = 30;
const lightMapTales = 500;

export function dotString(text) {
  return `"${text.replace(/["\\]/g, (byte) => `\\${byte}`).replace(/\n/g, '\\n')}"`;
}

const characters = (text) => [...text].length;

// `text` broken at spaces into lines of at most `width` characters; a longer word is broken after its
// hyphens and then cut at the width.
export function wrapped(text, width = labelWidth) {
  let out = '';
  let column = 0;
  const place = (piece, spaced) => {
    const length = characters(piece);
    if (column > 0 && column + (spaced ? 1 : 0) + length > width) {
      out += '\n';
      column = 0;
    } else if (column > 0 && spaced) {
      out += ' ';
      column += 1;
    }
    out += piece;
    column += length;
  };
  text.split('\n').forEach((line, index) => {
    if (index > 0) {
      out += '\n';
      column = 0;
    }
    for (let word of line.split(' ')) {
      if (word === '') continue;
      if (characters(word) <= width) {
        place(word, true);
        continue;
      }
      let first = true;
      while (word !== '') {
        const hyphen = word.indexOf('-');
        let part = hyphen < 0 ? word : word.slice(0, hyphen + 1);
        if (characters(part) > width) part = [...word].slice(0, width).join('');
        place(part, first);
        first = false;
        word = word.slice(part.length);
      }
    }
  });
  return out;
}

// Each reachable tale with its fewest jumps from the entries, breadth first.
export function reachable(outline, entries) {
  const tales = new Set(outline.tales.map((tale) => tale.name));
  const next = new Map();
  for (const jump of outline.jumps) {
    if (!tales.has(jump.to)) continue;
    if (!next.has(jump.from)) next.set(jump.from, []);
    next.get(jump.from).push(jump.to);
  }
  const distance = new Map();
  const pending = [];
  for (const entry of entries) {
    if (tales.has(entry) && !distance.has(entry)) {
      distance.set(entry, 0);
      pending.push(entry);
    }
  }
  for (let index = 0; index < pending.length; index += 1) {
    const tale = pending[index];
    for (const target of next.get(tale) ?? []) {
      if (distance.has(target)) continue;
      distance.set(target, distance.get(tale) + 1);
      pending.push(target);
    }
  }
  return distance;
}

export function storyMapDot(outline, { file = 'script.vl', start = 'main', entries = [] } = {}) {
  const distance = reachable(outline, [start, ...entries]);
  const taleNames = new Set(outline.tales.map((tale) => tale.name));
  const light = outline.tales.length > lightMapTales;
  let dot = `// Story map of ${file}, written by \`vorlane graph\`.\n`;
  if (light) dot += `// ${outline.tales.length} tales: the options of each jump are in its tooltip.\n`;
  dot += 'digraph story {\n    rankdir=LR;\n';
  if (light) dot += '    nslimit=0.2;\n';
  dot += '    node [shape=box, style=rounded];\n';
  for (const tale of outline.tales) {
    let label = `${tale.name}\n${tale.lines}${tale.lines === 1 ? ' line' : ' lines'}`;
    let attributes = '';
    if (tale.name === start || distance.get(tale.name) === 0) {
      label += tale.name === start ? '\nstart' : '\nentry point';
      attributes = ', style="rounded,bold", color=darkgreen';
    } else if (!distance.has(tale.name)) {
      label += '\nunreachable';
      attributes = ', style="rounded,dashed", color=grey50, fontcolor=grey50';
    }
    if (tale.canEnd) {
      label += '\nends the play';
      attributes += ', peripheries=2';
    }
    dot += `    ${dotString(tale.name)} [label=${dotString(label)}${attributes}];\n`;
  }
  const missing = new Set();
  for (const jump of outline.jumps) {
    if (taleNames.has(jump.to) || missing.has(jump.to)) continue;
    missing.add(jump.to);
    dot += `    ${dotString(jump.to)} [label=${dotString(`${jump.to}\nnot a tale`)}, shape=octagon, color=red, fontcolor=red];\n`;
  }
  for (const jump of outline.jumps) {
    const attributes = [];
    if (jump.rows.length > 0) {
      attributes.push(`${light ? 'tooltip=' : 'label='}${dotString(jump.rows.map((row) => wrapped(row)).join('\n'))}`);
    }
    if (!taleNames.has(jump.to)) attributes.push('color=red');
    const from = distance.get(jump.from);
    const to = distance.get(jump.to);
    if (from !== undefined && to !== undefined && to < from) attributes.push('constraint=false');
    dot += `    ${dotString(jump.from)} -> ${dotString(jump.to)}${attributes.length ? ` [${attributes.join(', ')}]` : ''};\n`;
  }
  return `${dot}}\n`;
}
