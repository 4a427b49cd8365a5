// Setting rows bound to one key of the settings record: each change saves.
import type { ReactNode } from 'react';
import { SelectControl, SettingRow, SwitchControl } from '../../components/controls';
import { NumberInput, TextInput } from './inputs';
import { asBool, asNumber, asText, textOrNull } from './settingValues';
import { useSetting } from './useSetting';

interface RowText {
  path: string;
  title: ReactNode;
  description?: ReactNode;
}

export function SwitchSetting({ path, title, description, fallback }: RowText & { fallback: boolean }) {
  const [value, set] = useSetting(path);
  const on = asBool(value, fallback);
  return (
    <SettingRow title={title} description={description}>
      <SwitchControl checked={on} onChange={set} label={typeof title === 'string' ? title : path} />
    </SettingRow>
  );
}

interface ChoiceProps extends RowText {
  options: readonly { value: string; label: string }[];
  fallback: string | number;
  // The stored value is a number ("3" is saved as 3).
  numeric?: boolean;
}

export function ChoiceSetting({ path, title, description, options, fallback, numeric }: ChoiceProps) {
  return (
    <SettingRow title={title} description={description}>
      <SettingChoiceField path={path} options={options} fallback={fallback} numeric={numeric} label={typeof title === 'string' ? title : path} />
    </SettingRow>
  );
}

// The bare drop-down of a choice setting, for rows holding several fields.
export function SettingChoiceField({ path, options, fallback, numeric, label }: Omit<ChoiceProps, 'title' | 'description'> & { label?: string }) {
  const [value, set] = useSetting(path);
  const current = value == null || value === '' ? String(fallback) : String(value);
  return <SelectControl value={current} options={options} label={label} onChange={(v) => set(numeric ? Number(v) : v)} />;
}

interface TextProps extends RowText {
  placeholder?: string;
  masked?: boolean;
  // An empty field stores null instead of an empty text.
  emptyIsNull?: boolean;
  fallback?: string;
}

export function TextSetting({ path, title, description, placeholder, masked, emptyIsNull, fallback = '' }: TextProps) {
  return (
    <SettingRow title={title} description={description}>
      <SettingTextField path={path} placeholder={placeholder} masked={masked} emptyIsNull={emptyIsNull} fallback={fallback} label={typeof title === 'string' ? title : undefined} />
    </SettingRow>
  );
}

// The bare field of a text setting, for rows holding several fields.
export function SettingTextField({ path, placeholder, masked, emptyIsNull, fallback = '', label }: {
  path: string; placeholder?: string; masked?: boolean; emptyIsNull?: boolean; fallback?: string; label?: string;
}) {
  const [value, set] = useSetting(path);
  return (
    <TextInput
      value={value === undefined ? fallback : asText(value)}
      placeholder={placeholder}
      masked={masked}
      label={label ?? placeholder}
      onChange={(text) => set(emptyIsNull ? textOrNull(text) : text)}
    />
  );
}

interface NumberProps extends RowText {
  fallback: number;
  min?: number;
  max?: number;
}

export function NumberSetting({ path, title, description, fallback, min, max }: NumberProps) {
  const [value, set] = useSetting(path);
  return (
    <SettingRow title={title} description={description}>
      <SettingNumber value={value} set={set} fallback={fallback} min={min} max={max} label={typeof title === 'string' ? title : path} />
    </SettingRow>
  );
}

export function SettingNumberField({ path, fallback, min, max, label }: { path: string; fallback: number; min?: number; max?: number; label?: string }) {
  const [value, set] = useSetting(path);
  return <SettingNumber value={value} set={set} fallback={fallback} min={min} max={max} label={label} />;
}

function SettingNumber({ value, set, fallback, min, max, label }: { value: unknown; set: (v: unknown) => void; fallback: number; min?: number; max?: number; label?: string }) {
  return <NumberInput value={asNumber(value, fallback)} min={min} max={max} label={label} onChange={(n) => set(n)} />;
}
