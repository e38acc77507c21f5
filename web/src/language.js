// The script language for the editor: highlighting by a small stream tokeniser, `//` comments,
// bracket pairs and indentation by the braces still open. A script whose first line is `#language 2`
// is read at level 2: its words `else`, `and`, `or`, `not`, `once` and `await`, the tags after lines
// and options (`#word`, `#word:word`) and the `{expression}` in the texts of lines and options.
import { StreamLanguage, LanguageSupport, HighlightStyle, syntaxHighlighting, indentUnit } from '@codemirror/language';
import { tags } from '@lezer/highlight';

const keywords = new Set(['var', 'enum', 'function', 'actor', 'tale', 'if', 'then', 'for', 'async', 'jump', 'join', 'wait']);
const levelTwoKeywords = new Set(['else', 'and', 'or', 'not', 'once', 'await']);
const atoms = new Set(['true', 'false']);
const declarers = new Set(['tale', 'actor', 'enum', 'function', 'var', 'jump']);
// A text right after one of these is the text of a line or an option, where `{...}` is a value.
const beforeTexts = new Set([':', '->', 'once', 'then']);

const levelLine = '#language 2';

// A text: up to its closing quote (a text may run over lines and has no escapes). At level 2 the text
// of a line or an option stops at a `{` that opens a value; `{{` and `}}` are literal braces.
function text(stream, state) {
  if (state.interpolating && (stream.match('{{') || stream.match('}}'))) return 'escape';
  if (state.interpolating && stream.peek() === '{') {
    stream.next();
    state.braces = 1;
    return 'interpolation';
  }
  // A lone `}` is a fault: a brace in the text is written `}}`.
  if (state.interpolating && stream.eat('}')) return 'invalid';
  let character;
  while ((character = stream.next()) !== undefined) {
    if (character === '"') {
      state.inText = false;
      state.interpolating = false;
      return 'string';
    }
    if (state.interpolating && (character === '{' || character === '}')) {
      stream.backUp(1);
      break;
    }
  }
  return 'string';
}

// Names, numbers, operators; inside a value of a text also the brace that ends it.
function code(stream, state) {
  const next = stream.peek();
  if (next === '"') {
    stream.next();
    // A quote inside a value ends the text, as the lexer reads it.
    if (state.braces > 0) {
      state.braces = 0;
      state.inText = false;
      state.interpolating = false;
      return 'string';
    }
    state.inText = true;
    state.interpolating = state.level === 2 && beforeTexts.has(state.previous);
    state.previous = '"';
    return text(stream, state);
  }
  if (stream.match(/^[0-9]+(\.[0-9]*)?/)) {
    state.previous = 'number';
    return 'number';
  }
  if (stream.match(/^[A-Za-z_][A-Za-z0-9_]*/)) {
    const word = stream.current();
    const declarer = state.afterDeclarer;
    state.afterDeclarer = null;
    state.previous = word;
    if (keywords.has(word) || (state.level === 2 && levelTwoKeywords.has(word))) {
      if (declarers.has(word)) state.afterDeclarer = word;
      return 'keyword';
    }
    if (atoms.has(word)) return 'atom';
    if (declarer === 'tale' || declarer === 'jump') return 'labelName';
    if (declarer !== null) return 'definition';
    // A speaker: a name right before `:` or before a `{` of temporary fields.
    if (stream.match(/^\s*:/, false)) return 'className';
    if (stream.match(/^\s*\(/, false)) return 'function';
    return 'variableName';
  }
  if (next === '#' && state.level === 2 && stream.match(/^#[A-Za-z0-9_]+(:[A-Za-z0-9_]+)?/)) {
    state.previous = 'tag';
    return 'annotation';
  }
  state.afterDeclarer = null;
  stream.next();
  state.previous = next;
  if (state.braces > 0) {
    if (next === '{') state.braces += 1;
    if (next === '}') {
      state.braces -= 1;
      if (state.braces === 0) return 'interpolation';
    }
  } else {
    if (next === '{') state.depth += 1;
    if (next === '}') state.depth = Math.max(0, state.depth - 1);
  }
  if (next === '-' && stream.eat('>')) {
    state.previous = '->';
    return 'operatorKeyword';
  }
  if ('{}()[]'.includes(next)) return 'bracket';
  if (',:'.includes(next)) return 'punctuation';
  if (next === '#') return 'invalid';
  return 'operator';
}

export const tokeniser = {
  name: 'vorlane',
  startState: () => ({
    depth: 0, afterDeclarer: null, level: 1, firstLine: true, inText: false, interpolating: false, braces: 0, previous: null,
  }),
  copyState: (state) => ({ ...state }),
  blankLine(state) {
    state.firstLine = false;
  },
  token(stream, state) {
    if (state.firstLine) {
      state.firstLine = false;
      if (stream.string === levelLine) {
        stream.skipToEnd();
        state.level = 2;
        return 'meta';
      }
    }
    if (state.inText && state.braces === 0) return text(stream, state);
    if (stream.eatSpace()) return null;
    if (stream.match('//')) {
      stream.skipToEnd();
      return 'comment';
    }
    return code(stream, state);
  },
  indent(state, textAfter, context) {
    if (state.inText) return null;
    const closing = /^\s*}/.test(textAfter) ? 1 : 0;
    return Math.max(0, state.depth - closing) * context.unit;
  },
  languageData: {
    commentTokens: { line: '//' },
    closeBrackets: { brackets: ['(', '[', '{', '"'] },
    indentOnInput: /^\s*}$/,
  },
  tokenTable: {
    labelName: tags.labelName,
    operatorKeyword: tags.operatorKeyword,
    annotation: tags.annotation,
    interpolation: tags.special(tags.brace),
    escape: tags.escape,
  },
};

export const vorlaneLanguage = StreamLanguage.define(tokeniser);

const highlightStyle = HighlightStyle.define([
  { tag: tags.keyword, color: '#7c3aed', fontWeight: '600' },
  { tag: tags.operatorKeyword, color: '#b45309', fontWeight: '700' },
  { tag: tags.comment, color: '#6b7280', fontStyle: 'italic' },
  { tag: tags.string, color: '#047857' },
  { tag: tags.number, color: '#b91c1c' },
  { tag: tags.atom, color: '#b91c1c' },
  { tag: tags.labelName, color: '#1d4ed8', fontWeight: '600' },
  { tag: tags.className, color: '#be185d', fontWeight: '600' },
  { tag: tags.definition(tags.variableName), color: '#0f766e' },
  { tag: tags.function(tags.variableName), color: '#9333ea' },
  { tag: tags.annotation, color: '#0e7490', fontStyle: 'italic' },
  { tag: tags.meta, color: '#6b7280', fontWeight: '600' },
  { tag: tags.special(tags.brace), color: '#c2410c', fontWeight: '700' },
  { tag: tags.escape, color: '#065f46', fontWeight: '700' },
  { tag: tags.invalid, color: '#dc2626', textDecoration: 'underline wavy' },
]);

export function vorlane() {
  return new LanguageSupport(vorlaneLanguage, [syntaxHighlighting(highlightStyle), indentUnit.of('    ')]);
}
