// Television, set-top-box and touch layouts (other platforms). First form.
export function TermsGate() {
  return <section data-screen="terms" />;
}

export function RemoteLayout({ mode }: { mode: string }) {
  return <section data-screen={`remote-${mode}`} />;
}

export { ParentalScreen } from './ParentalScreen';
