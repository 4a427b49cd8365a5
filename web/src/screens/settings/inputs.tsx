// Inputs of the settings pages. Number fields and text areas keep what the
// user types while they have the focus, so a value that saves differently
// (an empty number, a blank line) never rewrites the text under the cursor.
import { Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';
import { linesOf, numberOfField, optionalNumberOfField } from './settingValues';

interface TextInputProps {
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  masked?: boolean;
  label?: string;
  wide?: boolean;
}

export function TextInput({ value, onChange, placeholder, masked, label, wide }: TextInputProps) {
  const [shown, setShown] = useState(false);
  const input = (
    <input
      className={`settings-input${wide ? ' wide' : ''}`}
      type={masked && !shown ? 'password' : 'text'}
      value={value}
      placeholder={placeholder}
      aria-label={label ?? placeholder}
      autoComplete="off"
      spellCheck={false}
      onChange={(e) => onChange(e.target.value)}
    />
  );
  if (!masked) return input;
  return (
    <span className="password-box">
      {input}
      <button
        type="button"
        className="icon-btn"
        title={shown ? 'Masquer le mot de passe' : 'Afficher le mot de passe'}
        onClick={() => setShown(!shown)}
      >
        {shown ? <EyeOff size={16} /> : <Eye size={16} />}
      </button>
    </span>
  );
}

interface NumberInputProps {
  value: number | null;
  onChange: (value: number | null) => void;
  min?: number;
  max?: number;
  // An empty field sends null instead of the minimum.
  optional?: boolean;
  label?: string;
  placeholder?: string;
}

export function NumberInput({ value, onChange, min, max, optional, label, placeholder }: NumberInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      className="settings-input number"
      type="number"
      inputMode="numeric"
      min={min}
      max={max}
      aria-label={label}
      placeholder={placeholder}
      value={draft ?? (value == null ? '' : String(value))}
      onChange={(e) => {
        const text = e.target.value;
        setDraft(text);
        onChange(optional ? optionalNumberOfField(text, min) : numberOfField(text, min));
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

interface LinesInputProps {
  value: readonly string[];
  onChange: (lines: string[]) => void;
  placeholder?: string;
  label?: string;
  // Lines kept as typed (neither trimmed nor dropped).
  raw?: boolean;
}

export function LinesInput({ value, onChange, placeholder, label, raw }: LinesInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <textarea
      className="settings-input settings-lines"
      rows={5}
      spellCheck={false}
      placeholder={placeholder}
      aria-label={label}
      value={draft ?? value.join('\n')}
      onChange={(e) => {
        const text = e.target.value;
        setDraft(text);
        onChange(raw ? text.split('\n') : linesOf(text));
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

interface SegmentProps<T extends string> {
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
}

export function SegmentControl<T extends string>({ value, options, onChange }: SegmentProps<T>) {
  return (
    <div className="segment-control" role="group">
      {options.map((o) => (
        <button key={o.value} type="button" className={o.value === value ? 'active' : ''} aria-pressed={o.value === value} onClick={() => onChange(o.value)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}

// A coloured dot: red for an error, green otherwise (or the warning colour).
export function StateDot({ error, warn }: { error: boolean; warn?: boolean }) {
  return <span className={`state-dot ${error ? (warn ? 'warn' : 'error') : 'ok'}`} aria-hidden="true" />;
}
