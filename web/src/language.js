// The script language for the editor: highlighting by a small stream tokeniser, `//` comments,
// bracket pairs and indentation by the braces still open.
import { StreamLanguage, LanguageSupport, HighlightStyle, syntaxHighlighting, indentUnit } from '@codemirror/language';
import { tags } from '@lezer/highlight';

const keywords = new Set(['var', 'enum', 'function', 'actor', 'tale', 'if', 'then', 'for', 'async', 'jump', 'join', 'wait']);
const atoms = new Set(['true', 'false']);

const tokeniser = {
  name: 'vorlane',
  startState: () => ({ depth: 0, afterDeclarer: null }),
  copyState: (state) => ({ ...state }),
  token(stream, state) {
    if (stream.eatSpace()) return null;
    if (stream.match('//')) {
      stream.skipToEnd();
      return 'comment';
    }
    const next = stream.peek();
    if (next === '"') {
      stream.next();
      let escaped = false;
      let character;
      while ((character = stream.next()) !== undefined) {
        if (character === '"' && !escaped) break;
        escaped = !escaped && character === '\\';
      }
      return 'string';
    }
    if (stream.match(/^[0-9]+(\.[0-9]*)?/)) return 'number';
    if (stream.match(/^[A-Za-z_][A-Za-z0-9_]*/)) {
      const word = stream.current();
      const declarer = state.afterDeclarer;
      state.afterDeclarer = null;
      if (keywords.has(word)) {
        if (['tale', 'actor', 'enum', 'function', 'var', 'jump'].includes(word)) state.afterDeclarer = word;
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
    state.afterDeclarer = null;
    stream.next();
    if (next === '{') state.depth += 1;
    if (next === '}') state.depth = Math.max(0, state.depth - 1);
    if (next === '-' && stream.eat('>')) return 'operatorKeyword';
    if ('{}()[]'.includes(next)) return 'bracket';
    if (',:'.includes(next)) return 'punctuation';
    return 'operator';
  },
  indent(state, textAfter, context) {
    const closing = /^\s*}/.test(textAfter) ? 1 : 0;
    return Math.max(0, state.depth - closing) * context.unit;
  },
  languageData: {
    commentTokens: { line: '//' },
    closeBrackets: { brackets: ['(', '[', '{', '"'] },
    indentOnInput: /^\s*}$/,
  },
  tokenTable: { labelName: tags.labelName, operatorKeyword: tags.operatorKeyword },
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
]);

export function vorlane() {
  return new LanguageSupport(vorlaneLanguage, [syntaxHighlighting(highlightStyle), indentUnit.of('    ')]);
}
